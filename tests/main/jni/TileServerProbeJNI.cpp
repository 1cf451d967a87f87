// Test-only natives of com.koramex.testing.TileServerProbe: loopback tile
// servers in the test's own process, one serving the synthetic town, others
// standing in for an HTTP proxy, with what each received.
#include <jni.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "GenericProxy/KxRasterServiceSettings.h"
#include "com_koramex_testing_TileServerProbe.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniUtil.h"
#include "support/TownFolder.h"
#include "tileserver/TileServer.h"

namespace {

// Runs loopback tile servers for the Java tests and keeps them in one process-wide map keyed by
// port, so the Java side holds nothing but an int. A start native builds a server, sets what it
// answers and hands it to Start, which takes ownership; requests and clearLog get it back through
// ServerOn. The mutex guards the map, not the servers in it. No native here erases an entry, which
// is what lets ServerOn return a reference that outlives its lock.
struct Servers {
  std::mutex m_mutex;
  std::map<int, std::unique_ptr<Kx::Tools::TileServer>> m_byPort;
};

// Never destroyed: the engines' workers may still fetch while the JVM exits.
Servers& TheServers() {
  static Servers* const servers = new Servers;
  return *servers;
}

// The port is read before the pointer is moved into the map, since `server` is null afterwards. A
// server that fails to start is destroyed by the throw and does not reach the map.
int Start(std::unique_ptr<Kx::Tools::TileServer> server) {
  if (!server->Start()) throw std::runtime_error("the loopback tile server does not start");
  const int port = server->Port();
  Servers& servers = TheServers();
  std::lock_guard<std::mutex> lock(servers.m_mutex);
  servers.m_byPort[port] = std::move(server);
  return port;
}

Kx::Tools::TileServer& ServerOn(int port) {
  Servers& servers = TheServers();
  std::lock_guard<std::mutex> lock(servers.m_mutex);
  const auto found = servers.m_byPort.find(port);
  // The lookup uses find because operator[] would insert a null pointer for an unknown port, and
  // the dereference below would then be undefined.
  if (found == servers.m_byPort.end()) throw std::runtime_error("no tile server on that port");
  return *found->second;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_com_koramex_testing_TileServerProbe_startTown(JNIEnv* env, jclass type) {
  return JniFrame(env, type, "startTown", jint(0), [&] {
    auto server = std::make_unique<Kx::Tools::TileServer>();
    server->ServeFolder("/town/", Kx::Tools::TownFolder());
    const int port = Start(std::move(server));
    // The raster services too, so that no engine of the test reaches out of
    // the machine; the imagery key stays the built-in one.
    KxRasterServiceSettings::Values values = KxRasterServiceSettings::Get();
    // Get, change and Set keep the values that are not assigned here. On port 40123 all three
    // hosts end in :40123, and this native does not put the former values back.
    values.terrainHost = "http://127.0.0.1:" + std::to_string(port);
    values.imageryMetadataHost = values.terrainHost;
    values.imageryTileHost = values.terrainHost;
    values.imagerySubdomains = {"t0"};
    KxRasterServiceSettings::Set(values);
    return jint(port);
  });
}

extern "C" JNIEXPORT jint JNICALL Java_com_koramex_testing_TileServerProbe_startStub(JNIEnv* env, jclass type) {
  return JniFrame(env, type, "startStub", jint(0),
                  [&] { return jint(Start(std::make_unique<Kx::Tools::TileServer>())); });
}

extern "C" JNIEXPORT jint JNICALL Java_com_koramex_testing_TileServerProbe_startAnswering(JNIEnv* env, jclass type,
                                                                                        jint status) {
  return JniFrame(env, type, "startAnswering", jint(0), [&] {
    auto server = std::make_unique<Kx::Tools::TileServer>();
    // `status` is captured by value because the handler is called after this native has returned.
    server->SetHandler("/", [status](const Kx::Tools::RecordedRequest&) {
      return Kx::Tools::ScriptedResponse::Status(status);
    });
    return jint(Start(std::move(server)));
  });
}

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_koramex_testing_TileServerProbe_requests(JNIEnv* env, jclass type,
                                                                                          jint port) {
  return JniFrame(env, type, "requests", jobjectArray(nullptr), [&] {
    // `requests` is a copy, so the array length and the loop bound agree even if the server logs
    // another request meanwhile.
    const auto requests = ServerOn(port).Requests();
    JniLocalRef<jobjectArray> array(
        env, JNU_ConstructArrayByName(env, "java/lang/String", static_cast<unsigned>(requests.size())));
    for (size_t i = 0; i < requests.size(); ++i) {
      // The request line's target, then one "name: value" line per header.
      std::string text = requests[i].method + " " + requests[i].target;
      // A GET of /a with the single header Host: h gives two lines, "GET /a" and "Host: h".
      for (const auto& header : requests[i].headers) text += "\n" + header.first + ": " + header.second;
      JniLocalRef<jstring> line(env, JNU_NewStringFromUtf8(env, text));
      env->SetObjectArrayElement(array.Get(), static_cast<jsize>(i), line.Get());
    }
    // Java uses the array after the holder is gone, so the holder gives the reference up here.
    return array.Release();
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_testing_TileServerProbe_clearLog(JNIEnv* env, jclass type,
                                                                                   jint port) {
  JniFrame(env, type, "clearLog", [&] { ServerOn(port).ClearLog(); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_koramex_testing_TileServerProbe_townFolder(JNIEnv* env,
                                                                                       jclass type) {
  return JniFrame(env, type, "townFolder", jstring(nullptr),
                  [&] { return JNU_NewStringFromUtf8(env, Kx::Tools::TownFolder()); });
}
