#pragma once
// Decoded bitmaps waiting for their upload on the rendering thread, a few a
// frame, and textures waiting to be released there.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "RenderEngine/Gpu/KxMapTileOwner.h"

class KxBitmap;
class KxMapTexture;
class KxMapTextureGraveyard;

class KxMapTextureLoaderQueue {
 public:
  struct Entry {
    std::shared_ptr<KxMapTexture> texture;
    std::shared_ptr<KxBitmap> bitmap;  // empty for unloads
    bool clearable;                    // Clear may drop it before upload
    KxMapTileOwner owner;              // the tiles the texture is for, if any
  };

  // At most `budget` uploads a Pump.
  explicit KxMapTextureLoaderQueue(uint32_t budget);
  KxMapTextureLoaderQueue(const KxMapTextureLoaderQueue&) = delete;
  KxMapTextureLoaderQueue& operator=(const KxMapTextureLoaderQueue&) = delete;

  // Any thread: queues an upload behind those already waiting.
  void EnqueueLoad(const std::shared_ptr<KxMapTexture>& texture, const std::shared_ptr<KxBitmap>& bitmap,
                   bool clearable, const KxMapTileOwner& owner = {});
  // Any thread: withdraws the first waiting upload of that texture; when none
  // waits, queues the texture for release on the rendering thread.
  void EnqueueUnload(const std::shared_ptr<KxMapTexture>& texture);
  // Rendering thread: releases the queued textures and the graveyard's GPU
  // objects, then uploads the oldest bitmaps, at most the budget, without
  // holding the lock during the uploads.
  void Pump();
  // Drops every waiting upload marked clearable; the others keep their order.
  void Clear();

  // Where textures made for this queue leave their GPU objects.
  const std::shared_ptr<KxMapTextureGraveyard>& Graveyard() const { return m_graveyard; }
  uint32_t Budget() const { return m_budget; }
  size_t PendingLoads() const;
  // Some upload waits that a view needing the tiles `needed` names waits for.
  bool WaitsToLoad(const KxMapTileOwner::Needed& needed) const;
  // The waiting upload of that texture, if any, is for `owner` too (when
  // its owner is joinable).
  void JoinOwner(const std::shared_ptr<KxMapTexture>& texture, const KxMapTileOwner& owner) const;

 private:
  mutable std::mutex m_mutex;
  std::deque<Entry> m_loads;
  std::deque<Entry> m_unloads;
  const uint32_t m_budget;
  const std::shared_ptr<KxMapTextureGraveyard> m_graveyard;
};
