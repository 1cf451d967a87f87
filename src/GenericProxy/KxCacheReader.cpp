#include "GenericProxy/KxCacheReader.h"

bool KxCacheReader::Open(const KxCacheNameKey& key, sqlite::Access access) {
  Close();
  // No wait: a reader meets a lock only while another connection recovers
  // or ends the log, and then reads nothing this once.
  if (!m_db.Open(m_fullPath, 0, access)) return false;
  // Those of the writing connection, which has just opened them.
  m_db.NoteFiles();
  m_key = key;
  m_names.emplace(key.Bytes());
  return true;
}

bool KxCacheReader::ReadWithWriters() {
  std::optional<KxCacheNameKey> key = m_key;
  if (!key) return false;
  // Quiet: where it cannot, it reads nothing until the writing connection
  // opens the file again.
  const sqlite::Quiet quiet(m_db, true);
  const bool ok = Open(*key, sqlite::Access::ReadWrite);
  m_db.ClearFailure();
  return ok;
}

void KxCacheReader::Close() {
  m_db.Close();
  m_names.reset();
  m_key.reset();
}

bool KxCacheReader::Current() {
  return m_db.Handle() && m_key && !m_db.FileMoved() && !m_db.WrittenBeside() && m_key->StillTheFolders();
}
