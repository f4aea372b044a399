/*
 * Gives tests scratch directories, whole-file reads and writes, temporary environment settings and
 * the last error record. TempDir and ScopedEnvVar undo their work in their destructors, and the
 * text helpers go through the byte ones, so they throw on the same failures.
 */
#include "support/test_util.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tsk::test {

TempDir::TempDir() {
  std::string base = std::string(TSK_BINARY_DIR) + "/test-scratch";
  std::filesystem::create_directories(base);
  std::string tmpl = base + "/t-XXXXXX";
  // mkdtemp replaces the X's in place, so tmpl then holds the unique name. It creates only the
  // last directory, hence the base first.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

void WriteText(const std::string& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

std::string ReadText(const std::string& path) {
  Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

ScopedEnvVar::ScopedEnvVar(const char* name, const char* value) : name_(name) {
  // Saved before setenv, which may invalidate getenv's pointer. An unset variable leaves old_
  // empty, and the destructor then unsets it again.
  if (const char* old = getenv(name)) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnvVar::~ScopedEnvVar() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

unsigned ErrorCapture::Count() const { return Last().count; }

int ErrorCapture::LastCode() const { return Last().code; }

NESK_ERR_INFO ErrorCapture::Last() const {
  NESK_ERR_INFO e;
  NeskGetLastErrInfo(&e);
  return e;
}

}  // namespace tsk::test
