#pragma once
// The collections of a document save for PKG_VALUES, built from the client's packed value
// and reference rows, with the modification protocol lines that the change-log rebuild reads
// back. A value's first part travels cut to 1500 characters; a longer one travels in addition
// whole, in numbered pieces (128 characters from the kernel, 256 from the document forms
// object). A row whose three parts are all empty is stored as NULL.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/object_value.h"

namespace talvex::core {
class TAnyArray;
}

namespace talvex::value_save {

// Modes of a value list row: the value modes and the reference mode.
bool IsValueMode(int32_t mode);
inline constexpr int32_t kReferenceMode = 2;

// The three collections of one document's save.
struct SaveCollections {
  db::ObjectValue values;  // T_DOCF_PROP_VALUES
  db::ObjectValue pieces;  // T_DOCF_PROP_VAR_LIST
  db::ObjectValue refs;    // T_DOCF_REF_VALUE_LIST
};

class SaveBuilder {
 public:
  // Collections made on `session`; `line` writes one modification protocol line.
  SaveBuilder(db::Session& session, std::size_t piece_chars,
              std::function<void(const std::string&)> line);

  // One value per row of `rows` (at least three cells read as text; the row index is the
  // plural) for (document_id, docprop_id); the protocol shows id_text and prop_text.
  void AddValues(const core::TAnyArray& rows, int32_t document_id, int32_t docprop_id,
                 const std::string& id_text, const std::string& prop_text);
  // One reference per row of `rows` (target id, flag: 0 adds, anything else removes).
  void AddReferences(const core::TAnyArray& rows, int32_t document_id, int32_t docprop_id,
                     const std::string& id_text, const std::string& prop_text);

  // How a list row is named in the protocol: ID and PROP of its value lines and of its
  // reference lines.
  struct LineNames {
    std::string value_id, value_prop, ref_id, ref_prop;
  };
  // AddValues for a value mode, AddReferences for the reference mode; other modes add nothing.
  void AddByMode(int32_t mode, const core::TAnyArray& rows, int32_t document_id,
                 int32_t docprop_id, const LineNames& names);

  int ValueCount() const { return current_.values.ElementCount(); }
  int PieceCount() const { return current_.pieces.ElementCount(); }
  int RefCount() const { return current_.refs.ElementCount(); }

  // The collections built so far; the builder starts new empty ones.
  SaveCollections Take();

 private:
  SaveCollections Empty() const;

  db::Session& session_;
  std::size_t piece_chars_;
  std::function<void(const std::string&)> line_;
  SaveCollections current_;
};

}  // namespace talvex::value_save
