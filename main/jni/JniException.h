#pragma once
#include <exception>
#include <stdexcept>

// Thrown when a JNI call has failed. Usually the virtual machine already has
// a Java exception pending; where it has none (a refused null reference), the
// native that catches this raises one itself before returning.
class jni_exception : public std::exception {};

// Thrown for an argument no call may take (a place on no map): Java gets an
// IllegalArgumentException with the text.
class jni_illegal_argument : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};
