/*
 * Gives the process one temporary directory and does whole-file reads, writes and byte comparisons
 * in it. The first ScratchDir() call creates the directory and redirects the environment, so it
 * must precede code that reads TMPDIR or XDG_CONFIG_HOME. A failed write aborts through Fail,
 * while a file that cannot be opened reads as empty.
 */
#include "fuzz/scratch.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tsk::fuzz {
namespace {

std::string MakeScratch() {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && base[0] == '/' ? base : "/tmp") + "/tessark-fuzz-XXXXXX";
  // mkdtemp fills in the XXXXXX inside tmpl itself, so the subdirectory paths can only be built
  // after it.
  if (!mkdtemp(tmpl.data())) {
    std::perror("tessark fuzz: mkdtemp");
    abort();
  }
  const std::string tmp = tmpl + "/tmp", config = tmpl + "/config";
  mkdir(tmp.c_str(), 0700);
  mkdir(config.c_str(), 0700);
  setenv("TMPDIR", tmp.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  return tmpl;
}

// Never deleted, so the string still exists when the atexit handler reads it.
std::string* g_dir = nullptr;

void RemoveScratch() {
  if (!g_dir) return;
  std::error_code ec;
  std::filesystem::remove_all(*g_dir, ec);
}

}  // namespace

const std::string& ScratchDir() {
  if (!g_dir) {
    g_dir = new std::string(MakeScratch());
    atexit(RemoveScratch);
  }
  return *g_dir;
}

std::string ScratchFile(const char* name) { return ScratchDir() + "/" + name; }

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (size) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so the test below also catches errors that surface only then.
  out.close();
  if (!out) Fail(("cannot write the scratch file " + path).c_str());
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

Difference Compare(const Bytes& before, const Bytes& after) {
  Difference d{before.size(), 0};
  for (size_t i = 0; i < before.size() && i < after.size(); ++i)
    if (before[i] != after[i]) {
      // count is 0 only at the first mismatch: {1,2,3} against {1,5,6} gives first 1, count 2.
      if (d.count++ == 0) d.first = i;
    }
  return d;
}

void Fail(const char* what) {
  std::fprintf(stderr, "tessark fuzz: broken promise: %s\n", what);
  std::fflush(stderr);
  abort();
}

}  // namespace tsk::fuzz
