// What libVelmaraJNI.so offers the process that loads it: Java's load
// entries and the natives, nothing of the engine or the libraries linked
// into it, which another native library of the same process could bind to.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The names `nm -D --defined-only` lists for the library.
std::vector<std::string> DefinedDynamicSymbols(const std::string& library) {
  std::vector<std::string> names;
  const std::string command = std::string(VELMARA_NM) + " -D --defined-only '" + library + "'";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, out)) {
    // "<address> <kind> <name>"
    std::istringstream fields(line);
    std::string address, kind, name;
    if (fields >> address >> kind >> name) names.push_back(name);
  }
  EXPECT_EQ(pclose(out), 0) << command;
  return names;
}

TEST(JniExportsTest, TheLibraryExportsTheLoadEntriesAndTheNativesAlone) {
  const std::vector<std::string> names = DefinedDynamicSymbols(VELMARA_JNI_LIBRARY);
  std::vector<std::string> others;
  std::set<std::string> exported;
  for (const std::string& name : names) {
    if (name == "JNI_OnLoad" || name == "JNI_OnUnload" || name.rfind("Java_", 0) == 0) {
      exported.insert(name);
    } else {
      others.push_back(name);
    }
  }
  EXPECT_EQ(others, std::vector<std::string>{});
  // One native of each Java class, and the load entry.
  for (const char* name : {"JNI_OnLoad", "Java_com_koramex_app_android_jni_VelmaraJNI_CreateMapEngine",
                           "Java_com_koramex_app_android_jni_KxMapClientSupportJNI_SetRouteNewRoute",
                           "Java_com_koramex_modules_Foundation_nativeSetDataCachePath"}) {
    EXPECT_EQ(exported.count(name), 1u) << name;
  }
}

}  // namespace
