/*
 * Turns mask states into stencil function and operation calls on the shared render interface,
 * keeping no copy of what was set. A marking state writes 1 into the stencil, and
 * StencilState_Outside then draws around the marked area until Reset clears it. SetMask leaves the
 * test itself alone, so StartUsing has to switch it on.
 */
#include "RenderEngine/Gpu/KxMapStencilObject.h"

#include <cassert>

#include "RenderInterface/RenderInterface.h"

using namespace Kx::Graphics;

KxMapStencilObject::KxMapStencilObject(const std::shared_ptr<RenderInterface>& ri) : m_ri(ri) {
  assert(m_ri && "m_ri");
  Reset();
}

void KxMapStencilObject::Reset() {
  if (m_ri) m_ri->ClearStencilBuffer(0);
}

void KxMapStencilObject::StartUsing() {
  if (m_ri) m_ri->EnableStencilTest(true);
}

void KxMapStencilObject::StopUsing() {
  if (m_ri) m_ri->EnableStencilTest(false);
}

void KxMapStencilObject::SetMask(StencilState state) {
  if (!m_ri) return;
  switch (state) {
    case StencilState_MarkVisible:
      m_ri->SetStencilFunction(eCompareFunction_Always, 1, 0);
      m_ri->SetStencilOperation(eStencilOperation_Keep, eStencilOperation_Replace,
                                eStencilOperation_Replace);
      break;
    case StencilState_Outside:
      m_ri->SetStencilFunction(eCompareFunction_NotEqual, 1, 1);
      m_ri->SetStencilOperation(eStencilOperation_Keep, eStencilOperation_Keep,
                                eStencilOperation_Keep);
      break;
    case StencilState_Everywhere:
      m_ri->SetStencilFunction(eCompareFunction_Equal, 1, 0);
      m_ri->SetStencilOperation(eStencilOperation_Keep, eStencilOperation_Keep,
                                eStencilOperation_Keep);
      break;
    default:
      // No fragment passes Never, so the first operation, the one for a stencil failure, has to be
      // Replace for the 1 to be written.
      m_ri->SetStencilFunction(eCompareFunction_Never, 1, 1);
      m_ri->SetStencilOperation(eStencilOperation_Replace, eStencilOperation_Replace,
                                eStencilOperation_Replace);
      break;
  }
}
