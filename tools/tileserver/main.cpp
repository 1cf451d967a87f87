// Serves folders of tiles on the loopback interface until SIGINT or SIGTERM:
//   velmara_tile_server [--port N] [--random-delay MS] [--serve /prefix/=folder]...
// --random-delay holds every answer back by a random 0 to MS milliseconds.
// Prints "listening on http://127.0.0.1:<port>" once it accepts requests.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tileserver/TileServer.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: velmara_tile_server [--port N] [--random-delay MS] [--serve /prefix/=folder]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Kx::Tools::TileServer::Options options;
  std::vector<std::pair<std::string, std::string>> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return Usage();
      options.port = static_cast<int>(port);
    } else if (arg == "--random-delay") {
      char* end = nullptr;
      const long ms = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || ms < 0 || ms > 60000) return Usage();
      options.randomDelay = std::chrono::milliseconds(ms);
    } else if (arg == "--serve") {
      const size_t equals = value.find('=');
      if (equals == std::string::npos || value.empty() || value[0] != '/') return Usage();
      folders.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else {
      return Usage();
    }
  }

  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Kx::Tools::TileServer server(options);
  for (const auto& [prefix, folder] : folders) server.ServeFolder(prefix, folder);
  if (!server.Start()) {
    std::fprintf(stderr, "velmara_tile_server: cannot listen on %s:%d\n", options.host.c_str(), options.port);
    return 1;
  }
  std::printf("listening on %s\n", server.BaseUrl().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.Stop();
  return 0;
}
