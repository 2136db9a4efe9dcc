#include "platform/files.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

namespace cv::platform {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("cv-files-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Names in the folder other than `except`.
  std::vector<std::string> others(const std::string& except) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename() != except) out.push_back(e.path().filename().string());
    }
    return out;
  }

  fs::path dir_;
};

TEST_F(FilesTest, ReadsOnlyARegularFileUpToTheCap) {
  const fs::path file = dir_ / "f";
  const fs::path outside = dir_ / "outside";
  write_all(outside, "{}");
  struct Case {
    const char* name;
    std::function<void()> plant;
    bool missing;       // reads as no file
    const char* error;  // part of the error text; nullptr: read
    std::string content;
  } cases[] = {
      {"nothing there", [] {}, true, nullptr, ""},
      {"empty file", [&] { write_all(file, ""); }, false, nullptr, ""},
      {"exactly the cap", [&] { write_all(file, std::string(64, 'x')); }, false, nullptr, std::string(64, 'x')},
      {"one byte over the cap", [&] { write_all(file, std::string(65, 'x')); }, false, "larger than 64 bytes", ""},
      {"folder", [&] { fs::create_directory(file); }, false, "(a folder)", ""},
      {"FIFO", [&] { ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600)); }, false, "(a FIFO)", ""},
      {"link to a file", [&] { fs::create_symlink(outside, file); }, false, "(a link)", ""},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, false, "(a link)", ""},
      {"dangling link", [&] { fs::create_symlink(dir_ / "none", file); }, false, "(a link)", ""},
  };
  for (const auto& c : cases) {
    c.plant();
    auto got = read_regular_file(file, 64);
    if (c.error) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_NE(std::string::npos, got.message().find(c.error)) << c.name << ": " << got.message();
    } else {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.message();
      EXPECT_EQ(c.missing, !got->has_value()) << c.name;
      if (*got) EXPECT_EQ(c.content, **got) << c.name;
    }
    fs::remove(file);
  }
  // A device opened by its own name is refused by kind, not waited on.
  auto device = read_regular_file("/dev/zero", 64);
  ASSERT_FALSE(device.ok());
  EXPECT_NE(std::string::npos, device.message().find("(a device)")) << device.message();
}

TEST_F(FilesTest, ReplaceWritesAFreshOwnerOnlyFileAndLeavesNothingElse) {
  const fs::path file = dir_ / "prefs.json";
  ASSERT_TRUE(replace_file(file, "one").ok());
  ASSERT_TRUE(replace_file(file, "two").ok());
  EXPECT_EQ("two", read_all(file));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(file).permissions());
  EXPECT_TRUE(others("prefs.json").empty());
}

TEST_F(FilesTest, ReplaceNeverWritesThroughALink) {
  const fs::path file = dir_ / "prefs.json";
  const fs::path outside = dir_ / "outside";
  // A link at the file's own name, and links at the names a fixed
  // temporary file would have had.
  write_all(outside, "precious");
  fs::create_symlink(outside, file);
  fs::create_symlink(outside, dir_ / "prefs.json.tmp");
  ASSERT_TRUE(replace_file(file, "mine").ok());
  EXPECT_EQ("precious", read_all(outside));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_EQ("mine", read_all(file));
}

TEST_F(FilesTest, AFailedReplaceKeepsTheOldFileAndLeavesNoTemporary) {
  const fs::path file = dir_ / "sub";
  fs::create_directory(file);  // a folder cannot be renamed over
  auto status = replace_file(file, "x");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(std::string::npos, status.message().find("(os error ")) << status.message();
  EXPECT_TRUE(others("sub").empty());
  EXPECT_TRUE(fs::is_directory(file));

  auto no_folder = replace_file(dir_ / "missing" / "f", "x");
  EXPECT_FALSE(no_folder.ok());
}

TEST_F(FilesTest, AppendFileAppendsTruncatesAndRefusesAnythingButARegularFile) {
  const fs::path file = dir_ / "log";
  {
    auto f = AppendFile::open(file);
    ASSERT_TRUE(f.ok()) << f.message();
    ASSERT_TRUE(f->append("ab").ok());
    ASSERT_TRUE(f->append("cd").ok());
    EXPECT_EQ(4u, f->size().value());
  }
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(file).permissions());
  {
    auto f = AppendFile::open(file);
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(f->append("e").ok());
    EXPECT_EQ("abcde", read_all(file));
    ASSERT_TRUE(f->truncate().ok());
    ASSERT_TRUE(f->append("new").ok());
  }
  EXPECT_EQ("new", read_all(file));

  const fs::path outside = dir_ / "outside";
  write_all(outside, "precious");
  fs::remove(file);
  fs::create_symlink(outside, file);
  EXPECT_FALSE(AppendFile::open(file).ok());
  fs::remove(file);
  ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600));
  EXPECT_FALSE(AppendFile::open(file).ok());
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_FALSE(AppendFile::open(file).ok());
  EXPECT_EQ("precious", read_all(outside));
}

}  // namespace
}  // namespace cv::platform
