#pragma once
// Which of the three texts of an XML exchange (vocabularies, structure, data) a manual load or
// export handles, by the client's selection code; a code outside 1 to 7 selects none.
#include <cstdint>

namespace talvex::docformz {

struct XmlSelection {
  bool vocabs = false;
  bool structure = false;
  bool data = false;

  bool Any() const { return vocabs || structure || data; }
};

constexpr XmlSelection SelectedTexts(int32_t conditions) {
  switch (conditions) {
    case 1: return {true, true, true};
    case 2: return {true, true, false};
    case 3: return {true, false, false};
    case 4: return {false, true, false};
    case 5: return {false, false, true};
    case 6: return {true, false, true};
    case 7: return {false, true, true};
    default: return {};
  }
}

}  // namespace talvex::docformz
