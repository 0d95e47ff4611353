#pragma once
// The report suites' fixture in the kernel test server's database: pattern vocabulary entries,
// a template kind with its templates and their stored media filters, a card kind with every
// kind of property (plain with patterns, vocabulary, computed, content, reference), an act
// kind that references acts (a chain of 33 of them), a kind no filter lists, and documents of
// each. Ids from 44000 keep clear of the other suites' rows.
//
// The media filter of the templates (block: entries):
//   0 (heads):           CARD -> 1, ACT -> 2
//   1 (card properties): all but kSecret; kActs -> 3
//   2 (act properties):  kActNumber, kActLink -> 3
//   3 (referenced kinds): ACT -> 2 (OTHER is not listed)
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/session.h"

namespace talvex::reports::testing {

namespace fixture {
// Kinds ('Doc_Kind' entries; their system names are the kind names of the stream).
inline constexpr int32_t kTemplateKind = 44101;  // TEMPLATE: PRINT-EMPTY, MEDIAFILTER
inline constexpr int32_t kCard = 44102;          // CARD
inline constexpr int32_t kAct = 44103;           // ACT
inline constexpr int32_t kOther = 44104;         // OTHER: in no filter block

// Card properties, in id order (kind code of the model in brackets).
inline constexpr int32_t kNumber = 44201;    // НОМЕР (1): pattern 2 (a number), unit шт
inline constexpr int32_t kDate = 44202;      // ДАТА (1): pattern 31 (a date)
inline constexpr int32_t kSum = 44203;       // СУММА (1): pattern 12, split values
inline constexpr int32_t kStatusVoc = 44204; // СТАТУС (4): vocabulary ' Doc_EventKind '
inline constexpr int32_t kComputed = 44205;  // ВЫЧИСЛ (5): the kind name of an integer id
inline constexpr int32_t kFile = 44206;      // ФАЙЛ (6): a content, never written
inline constexpr int32_t kActs = 44207;      // АКТЫ (2): references
inline constexpr int32_t kEmpty = 44208;     // ПУСТО (7): never given a value
inline constexpr int32_t kSecret = 44209;    // СКРЫТОЕ (7): not in the filter
inline constexpr int32_t kBlank = 44210;     // ПРОБЕЛ (7)
// Act properties.
inline constexpr int32_t kActNumber = 44301;  // НОМЕР (7)
inline constexpr int32_t kActLink = 44302;    // ССЫЛКА (2): the next act

// Templates.
inline constexpr int32_t kTemplate = 44501;        // PRINT-EMPTY "1", the filter above
inline constexpr int32_t kQuietTemplate = 44503;   // PRINT-EMPTY "0", the same filter
inline constexpr int32_t kBrokenTemplate = 44504;  // a filter whose N is 1
inline constexpr int32_t kBareTemplate = 44506;    // no MEDIAFILTER value
inline constexpr int32_t kHoleTemplate = 44507;    // block 0 sends CARD to block 9
inline constexpr int32_t kFilterContent = 44502;   // the stored filter of the first two
// MEDIAFILTER values that name no content: "abc", a document with an empty content, a
// document that does not exist, the empty text.
inline constexpr int32_t kTextFilterTemplate = 44509;
inline constexpr int32_t kEmptyContentTemplate = 44510;
inline constexpr int32_t kMissingContentTemplate = 44512;
inline constexpr int32_t kBlankFilterTemplate = 44513;

// Documents.
inline constexpr int32_t kCard1 = 44601;  // created; a value of each kind, two references
inline constexpr int32_t kCard2 = 44602;  // saved; НОМЕР 7, a computed id that is no number
inline constexpr int32_t kCard3 = 44603;  // no current event
inline constexpr int32_t kCard4 = 44604;  // saved; НОМЕР 9, a reference to kOtherRef
inline constexpr int32_t kSmallSum = 44606;  // saved; a ДАТА, then СУММА 5.0
inline constexpr int32_t kLargeSum = 44607;  // saved; a ДАТА, then СУММА 15
inline constexpr int32_t kOther1 = 44605;  // of the kind OTHER, created
inline constexpr int32_t kAct1 = 44701;    // created; НОМЕР
inline constexpr int32_t kSilentAct = 44702;  // no current event
inline constexpr int32_t kActToSilent = 44703;  // created; links kSilentAct
inline constexpr int32_t kOtherRef = 44801;  // of the kind OTHER, referenced by kCard1
inline constexpr int32_t kChain = 44900;   // acts 44900 .. 44932, each linking the next
inline constexpr int32_t kChainLength = 33;
}  // namespace fixture

// The stored form of a media filter of these blocks (no id lists).
struct FilterEntry {
  int32_t id;
  uint16_t next;
};
std::string MediaFilterBytes(const std::vector<std::vector<FilterEntry>>& blocks);

// Puts the rows into the test server's database, once per process.
void InstallReportFixture(db::Session& db);

}  // namespace talvex::reports::testing
