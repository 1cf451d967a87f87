#include "support/GlTestFixture.h"

namespace Kx {
namespace Test {

void GlTestFixture::SetUp() {
  m_context = std::make_unique<Headless::HeadlessGlContext>();
  ASSERT_TRUE(m_context->IsValid()) << m_context->GetErrorText();
  m_target = std::make_unique<Headless::HeadlessRenderTarget>(kWidth, kHeight);
  ASSERT_TRUE(m_target->IsComplete()) << "off-screen target incomplete";
}

void GlTestFixture::TearDown() {
  // GL objects go before the context that owns them.
  m_target.reset();
  m_context.reset();
}

}  // namespace Test
}  // namespace Kx
