#pragma once
// Private to the access layer: a session's PL/SQL blocks, each compiled once into a PL/pgSQL
// function in pg_temp, keyed by the block's text and the types of its binds. At most
// kMaxBlocks stay; the least recently used one gives way (its function is dropped with the next
// creation). A function created in a transaction that is rolled back is gone although its entry
// stays: the caller notices when calling it and creates it again (`created`).
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace talvex::db::internal {

struct BlockFunction {
  std::string name;                // pg_temp.talvex_block_N
  std::string create;              // CREATE OR REPLACE FUNCTION ...
  std::string call;                // SELECT ... with $n for each parameter
  std::string body;                // the block with its parameters as variables talvex_bn
  std::vector<std::string> binds;  // upper-case bind names, in parameter order
  std::vector<std::string> types;  // SQL types of the parameters
  std::vector<bool> out;           // per parameter: INOUT, returned by the call
  bool created = false;            // as far as the cache knows
};

class BlockCache {
 public:
  static constexpr size_t kMaxBlocks = 256;

  // The entry of `key`, made the most recently used, or null.
  BlockFunction* Find(const std::string& key);
  // Stores a new entry. When the cache was full, `dropped` names the function of the entry that
  // gave way (empty otherwise).
  BlockFunction& Add(const std::string& key, BlockFunction function, std::string* dropped);
  // A name for the next function: "pg_temp.talvex_block_N".
  std::string NextName();
  // The connection changed: no function exists any more.
  void Clear();

 private:
  struct Entry {
    BlockFunction function;
    std::list<std::string>::iterator recent;
  };
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> recent_;  // keys, most recently used first
  size_t next_id_ = 0;
};

}  // namespace talvex::db::internal
