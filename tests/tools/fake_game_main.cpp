// A stand-in for the game's native build. It writes what it was started with to the file named by
// ASLTMM_FAKE_GAME_RECORD (its folder, arguments, pid, parent, session and open descriptors with their targets),
// then runs until a file of that name plus ".quit" appears (at most a minute), and exits. Without that variable it
// exits at once. With ASLTMM_FAKE_GAME_MAIN_EXITS set, the waiting happens on a second thread while the main thread
// ends by itself (as a game may do that hands its work to other threads).
#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const char* record = std::getenv("ASLTMM_FAKE_GAME_RECORD");
  if (!record) return 0;
  std::string out;
  char cwd[4096];
  out += "cwd=" + std::string(getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
  for (int i = 0; i < argc; ++i) out += "argv=" + std::string(argv[i]) + "\n";
  out += "pid=" + std::to_string(getpid()) + "\nppid=" + std::to_string(getppid()) +
         "\nsid=" + std::to_string(getsid(0)) + "\n";
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(fds)) {
      if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirfd(fds)) continue;
      char target[4096];
      std::string link = std::string("/proc/self/fd/") + e->d_name;
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      out += "fd=" + std::string(e->d_name) + " " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0) + "\n";
    }
    closedir(fds);
  }
  // Written whole, then renamed into place, so a reader never sees half of it.
  std::string tmp = std::string(record) + ".tmp";
  std::ofstream(tmp) << out;
  std::rename(tmp.c_str(), record);

  std::string quit = std::string(record) + ".quit";
  auto wait_for_quit = [quit] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(quit) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  if (std::getenv("ASLTMM_FAKE_GAME_MAIN_EXITS")) {
    // The process lives on in that thread, which ends it (a sanitizer's own thread would outlive a plain return).
    std::thread([wait_for_quit] {
      wait_for_quit();
      std::_Exit(0);
    }).detach();
    pthread_exit(nullptr);
  }
  wait_for_quit();
  return 0;
}
