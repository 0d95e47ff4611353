#pragma once
// The XML import's steps, shared by the kernel and the document forms object: each incoming
// text is staged in xml_trace under a name of its own, the loaders read the staged texts by
// name in one block, and the staging rows are deleted. Each object decides on which session
// (its main one), when it commits after a deletion, and what a failure leaves.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/session.h"
#include "platform/variant/variant.h"

namespace talvex::forms {

// The staging names of an exchange's three texts; empty for a text that is not loaded.
struct StagedTexts {
  std::string vocabs;     // "CLOB1_"
  std::string structure;  // "CLOB2_"
  std::string data;       // "CLOB3_"

  // The names given, in loading order.
  std::vector<std::string> Names() const;
};

// The loaders of PKG_XML_REPL, or the standalone procedures of the same name and arguments.
enum class Loaders { kPackage, kStandalone };

// Stages the text of a transport table on `session` and commits it. Its name: the prefix, the
// Root as text, "_", the local time "dd.mm.yyyy^hh:mm:ss", then "_", the session's SID, "_"
// and a number of this process, so that two imports of one Root in one second never read or
// delete each other's text. Throws what the database or the table's reader throws.
std::string StageXmlClob(db::Session& session, const std::string& prefix, const Variant& Root,
                         const Variant& xml);
// Stages each of the three texts the client sent (forms::TextSent) as StageXmlClob does, in
// loading order, its name into `staged` as soon as it is made, so that a caller may delete
// what was staged when a later text fails.
void StageSentTexts(db::Session& session, const Variant& Root, const Variant& vocabs,
                    const Variant& structure, const Variant& data, StagedTexts& staged);
// Runs the loaders of the texts given as one block on `session` (vocabularies, then the
// structure, then the data; a failure of one undoes the block's work); commits nothing.
void LoadStaged(db::Session& session, Loaders loaders, const StagedTexts& texts,
                const Variant& Root, int32_t JobNum);
// Deletes a staging row on `session` (executed and closed); commits nothing.
void DeleteStaged(db::Session& session, const std::string& name);

}  // namespace talvex::forms
