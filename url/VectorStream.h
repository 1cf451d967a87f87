#pragma once
// An input stream over the bytes of a vector, read in place. The vector must
// outlive the stream and must not change while the stream is read.
#include <istream>
#include <streambuf>
#include <vector>

namespace Kx {
namespace Url {

template <typename CharT, typename Traits = std::char_traits<CharT>>
class basic_vectorinbuf : public std::basic_streambuf<CharT, Traits> {
 public:
  explicit basic_vectorinbuf(const std::vector<CharT>& bytes) {
    // The get area is only read, never written through.
    CharT* first = const_cast<CharT*>(bytes.data());
    this->setg(first, first, first + bytes.size());
  }
};

template <typename CharT, typename Traits = std::char_traits<CharT>>
class basic_ivectorstream : public std::basic_istream<CharT, Traits> {
 public:
  explicit basic_ivectorstream(const std::vector<CharT>& bytes)
      : std::basic_istream<CharT, Traits>(nullptr), m_buffer(bytes) {
    this->init(&m_buffer);
  }

 private:
  basic_vectorinbuf<CharT, Traits> m_buffer;
};

}  // namespace Url
}  // namespace Kx
