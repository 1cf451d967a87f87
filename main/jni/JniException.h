#pragma once
#include <exception>

// Thrown when a JNI call has failed. Usually the virtual machine already has
// a Java exception pending; where it has none (a refused null reference), the
// native that catches this raises one itself before returning.
class jni_exception : public std::exception {};
