#include "main/jni/KxNetworkClient.h"

#include "main/jni/JniUtil.h"

KxNetworkClient::ServerDesc KxNetworkClient::ServerDesc::FromJava(JNIEnv* env, jobject object) {
  ServerDesc desc;
  desc.hostname = JNU_GetStringFromObjectField(env, object, "hostname");
  desc.longPort = JNU_GetStringFromObjectField(env, object, "longPort");
  desc.shortPort = JNU_GetStringFromObjectField(env, object, "shortPort");
  return desc;
}

KxNetworkClient::Credentials KxNetworkClient::Credentials::FromJava(JNIEnv* env, jobject object) {
  // In the order of the fields.
  Credentials c;
  std::string Credentials::*const fields[] = {
      &Credentials::min,          &Credentials::userId,          &Credentials::password,
      &Credentials::eqpin,        &Credentials::locale,          &Credentials::region,
      &Credentials::ssoToken,     &Credentials::guideTone,       &Credentials::programCode,
      &Credentials::product,      &Credentials::platform,        &Credentials::device,
      &Credentials::version,      &Credentials::buildNumber,     &Credentials::gpsType,
      &Credentials::audioFormat,  &Credentials::imageType,       &Credentials::audioLevel,
      &Credentials::dataProcessType, &Credentials::screenWidth,  &Credentials::screenHeight,
      &Credentials::deviceCarrier, &Credentials::deviceId,       &Credentials::macId,
  };
  const char* const names[] = {
      "min",         "userId",      "password",    "eqpin",           "locale",      "region",
      "ssoToken",    "guideTone",   "programCode", "product",         "platform",    "device",
      "version",     "buildNumber", "gpsType",     "audioFormat",     "imageType",   "audioLevel",
      "dataProcessType", "screenWidth", "screenHeight", "deviceCarrier", "deviceId", "macId",
  };
  static_assert(sizeof(fields) / sizeof(fields[0]) == sizeof(names) / sizeof(names[0]), "one name a field");
  for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
    c.*fields[i] = JNU_GetStringFromObjectField(env, object, names[i]);
  }
  return c;
}
