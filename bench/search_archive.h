#pragma once
// The archive that documents_search_bench grows to 100,000 and 1,000,000 documents, shaped as
// a real one (its parameters):
// - each document a description of 12 words and contents of 40, ranks drawn from 20,000 stems
//   with probability 1/(rank + 1) (search_words.h); a rank counts in a document when either
//   text holds it;
// - a common word (kCommonRank) in about half the documents;
// - two words (kPairA, kPairB) each in about 30 % of the documents and both in about 9 %,
//   never drawn next to each other: the phrase "A B" only where it is put, in 100 documents;
// - three such words (kTripleC, kTripleD, kTripleE), C never drawn before D: "C D E" put into
//   100 documents;
// - mixes of common and rare: "A R" (R = kRareMix, drawn, in about 0.1 %) and "R' C D"
//   (R' = kRareLead, in about 0.06 %), each put into 100 documents;
// - two words (kAllA, kAllB) each in about 10 %, both in about 1 %; as drawn alone, kAllA with
//   kAllRarer both in about 0.15 %, and kBothC, kBothD both in about 2 % (the all-words
//   queries on either side of the sieve's bounds);
// - a word drawn nowhere (kRareWord), put into 20 descriptions;
// - what is put, among the first 100,000 documents: 100,000 and 1,000,000 hold the same hits;
// - events: each document one current event in one of kArchiveFolders folders below the
//   administrator's top folder (by a hash of its number), every fourth one more in a mailbox
//   (received, sent, deleted in turn) of one of seven users: 1,250,000 events for 1,000,000
//   documents;
// - the ordinary user kArchiveUser may see kUserFolders of the folders (15 %) and her own
//   mailboxes.
// Loaded by set-based statements of 10,000 documents each, the stored codes written with the
// texts (the schema's packed_codes of them: checked on a sample), the text indexes made after
// the load.
#include <cstdint>

namespace talvex::db {
class Session;
}

namespace talvex::bench {

inline constexpr int kCommonRank = 6;
inline constexpr int kPairA = 12, kPairB = 13;
inline constexpr int kTripleC = 14, kTripleD = 15, kTripleE = 16;
inline constexpr int kRareMix = 5000, kRareLead = 8000;
inline constexpr int kAllA = 46, kAllB = 47, kAllRarer = 200;
inline constexpr int kBothC = 20, kBothD = 30;
inline constexpr int kRareWord = 19999;

inline constexpr int kArchiveFolders = 320;
inline constexpr int kUserFolders = 48;
inline constexpr int32_t kFirstArchiveFolder = 930001;
inline constexpr int32_t kArchiveAdmin = 1002;
inline constexpr int32_t kArchiveUser = 2001;

// The archive folders below the administrator's top folder and the user's rights on hers, on
// `owner` (the schema's owner's session), committed.
void MakeArchiveFolders(db::Session& owner);
// Documents first + 1 to last (ids the same) with their events, analyzed, committed.
void GrowArchive(db::Session& owner, int first, int last);

}  // namespace talvex::bench
