#pragma once
// The connection a download cache reads its entries on, beside the one it
// writes them on (KxCacheFile), so that a read never waits for a write: not
// for one of this process, which holds the other connection, nor for one of
// another process, since in write-ahead-log mode a reader waits for no
// writer. It meets no lock with a wait either: what the host's thread asks
// of the cache returns at once.
//
// It is opened on the file the writing connection has just opened, under
// the same lock and with the same key, and reads nothing once the path
// names another file, log or shared memory, or the folder another key: the
// writing connection then opens the new ones, off the host's thread, and
// this one with them.
// Not locked: the cache's read mutex guards it.
#include <optional>
#include <string>
#include <utility>

#include "GenericProxy/KxCacheNameKey.h"
#include "GenericProxy/sqlite.h"
#include "url/CacheName.h"

class KxCacheReader {
 public:
  explicit KxCacheReader(std::string fullPath) : m_fullPath(std::move(fullPath)) {}
  KxCacheReader(const KxCacheReader&) = delete;
  KxCacheReader& operator=(const KxCacheReader&) = delete;

  sqlite& Db() { return m_db; }

  // Opens the file at the path as the writing connection did (`access`),
  // its entries named with `key`; whether it did. The statements on it are
  // the caller's to prepare.
  bool Open(const KxCacheNameKey& key, sqlite::Access access);
  // Every statement on it must have been finalised.
  void Close();
  // A file it read as unchanging, which another connection now writes, is
  // read as that one reads it, with its log and shared memory: whether it
  // opened. Every statement on it must have been finalised.
  bool ReadWithWriters();
  // Whether it reads the file at the path, with its log and shared memory,
  // under the folder's key; a file read as unchanging, only while no other
  // connection writes it.
  bool Current();
  // Whether it read the file as unchanging while another connection has
  // since opened it to write.
  bool WrittenBeside() { return m_db.WrittenBeside(); }
  // The name of an entry's URL; only while it is open.
  std::string NameOf(const std::string& url) const { return m_names->Of(url); }

 private:
  const std::string m_fullPath;
  sqlite m_db;
  std::optional<KxCacheNameKey> m_key;
  std::optional<Kx::Url::CacheName> m_names;
};
