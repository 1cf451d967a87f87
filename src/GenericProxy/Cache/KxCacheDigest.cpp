/*
 * Computes a resource's digest with the cache's own checksum function.
 */
#include "GenericProxy/Cache/KxCacheDigest.h"

#include "GenericProxy/Cache/KxCache.h"

KxCacheDigest KxCacheDigest::Of(const KxMapResource& resource) {
  KxCacheDigest digest;
  // Without data the length is ignored, so all such digests compare equal.
  if (!resource.data) return digest;
  digest.m_length = resource.length;
  digest.m_crc = KxCache::Crc(resource.data.get(), resource.length);
  return digest;
}
