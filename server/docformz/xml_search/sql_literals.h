#pragma once
// Tests and quoting of client values that go into SQL text as literals.
#include <string>
#include <string_view>

namespace talvex::docformz {

// The text with every single quote doubled, for use between quotes.
std::string QuotesDoubled(std::string_view text);
// Blanks, an optional sign, digits with at most one '.', an optional exponent, blanks: a
// numeric literal that can neither end nor comment out the statement around it.
bool IsNumericLiteral(std::string_view text);
// Blanks, an optional sign, digits, blanks.
bool IsIntegerText(std::string_view text);
// Integers (as IsIntegerText) separated by commas.
bool IsIntegerList(std::string_view text);

}  // namespace talvex::docformz
