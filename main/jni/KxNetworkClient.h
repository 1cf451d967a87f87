#pragma once
// The records of a network client's server and login, read from Java
// objects with String fields of the same names. Nothing uses them yet. The
// credentials are secrets: never log or show them.
#include <jni.h>

#include <string>

class KxNetworkClient {
 public:
  struct ServerDesc {
    std::string hostname;
    std::string longPort;
    std::string shortPort;

    // Throws jni_exception when a field is missing or null.
    static ServerDesc FromJava(JNIEnv* env, jobject object);
  };

  struct Credentials {
    std::string min;
    std::string userId;
    std::string password;
    std::string eqpin;
    std::string locale;
    std::string region;
    std::string ssoToken;
    std::string guideTone;
    std::string programCode;
    std::string product;
    std::string platform;
    std::string device;
    std::string version;
    std::string buildNumber;
    std::string gpsType;
    std::string audioFormat;
    std::string imageType;
    std::string audioLevel;
    std::string dataProcessType;
    std::string screenWidth;
    std::string screenHeight;
    std::string deviceCarrier;
    std::string deviceId;
    std::string macId;

    // Throws jni_exception when a field is missing or null.
    static Credentials FromJava(JNIEnv* env, jobject object);
  };
};
