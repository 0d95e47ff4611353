#pragma once
// The packed tables in which a kind's properties travel, column by column, for the operations
// that read and write them and for the whole-list save that builds the single-property ones.
#include <array>
#include <cstdint>
#include <vector>

#include "server/core/tables/any_array.h"

namespace talvex::docformz::property_tables {

using core::akByte;
using core::akInteger;
using core::akNested;
using core::akString;

// The property list: the property's columns, its settings (a nested table of status,
// visibility, mandatory flag and script, one row per status) at kSettings, then the unit's
// name, the tree kind and the validity.
inline const std::vector<uint8_t> kList = {
    akInteger, akInteger, akInteger, akString, akString,  akInteger, akInteger, akInteger,
    akInteger, akString,  akInteger, akInteger, akString, akInteger, akByte,    akByte,
    akString,  akString,  akInteger, akString, akNested,  akString,  akInteger, akInteger};
inline constexpr int32_t kListSettings = 20;
inline const std::vector<uint8_t> kListSettingsKinds = {akInteger, akInteger, akInteger,
                                                        akString};

// The columns a designer edits, first in both single-property inputs, with their variables.
inline constexpr std::array<const char*, 16> kEdited = {
    "DOC_MU_KIND",     "DOC_FORMAT",         "DOCPROP_DESCR",       "DOCPROP_NAME",
    "DOCPROP_KIND",    "DOCPROP_VISIBLE",    "DOCPROP_NOTNULL",     "DOCPROP_UNIQUE",
    "DOCPROP_OBJECT",  "DOCPROP_REPEAT",     "DOCPROP_MULTI",       "DOCPROP_SQL",
    "DOCPROP_RULE_CHILD", "DOCPROP_RULE_PARENT", "DOCPROP_FPATH",   "DOCPROP_SCRIPT"};
inline constexpr int32_t kMuKind = 0;  // a unit's id; 0 or below: none (NULL)

// The insert's input: the edited columns, one ignored, then the id to insert (0: the
// database gives one).
inline const std::vector<uint8_t> kInsert = {
    akInteger, akInteger, akString, akString, akInteger, akInteger, akInteger, akInteger,
    akString,  akInteger, akInteger, akString, akByte,   akByte,    akString,  akString,
    akInteger, akInteger};
inline constexpr int32_t kInsertId = 17;

// The update's input: the edited columns, one ignored, then the display order, the default
// value, the tree kind and the validity (-1: none, NULL).
inline const std::vector<uint8_t> kUpdate = {
    akInteger, akInteger, akString, akString, akInteger, akInteger, akInteger, akInteger,
    akString,  akInteger, akInteger, akString, akByte,   akByte,    akString,  akString,
    akInteger, akInteger, akString,  akInteger, akInteger};
inline constexpr int32_t kUpdateShowOrder = 17;
inline constexpr int32_t kUpdateDefault = 18;
inline constexpr int32_t kUpdateTreeKind = 19;
inline constexpr int32_t kUpdateValid = 20;

// The flow-chart editor's list: the property's columns with the kinds it allows nested at
// kPlainKinds (each kind's id and name) in place of the format.
inline const std::vector<uint8_t> kPlain = {
    akInteger, akInteger, akNested,  akString, akString, akInteger, akInteger, akInteger,
    akInteger, akString,  akInteger, akInteger, akString, akInteger, akByte,   akByte,
    akString,  akString};
inline constexpr int32_t kPlainKinds = 2;
inline const std::vector<uint8_t> kPlainKindsKinds = {akInteger, akString};

}  // namespace talvex::docformz::property_tables
