// The icon swap writes exactly the group record and the first image's data into the
// executable's resource table, refuses bad icon files without touching the executable,
// and leaves a file that still runs however often it is done.
#include "app/icon_swap.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/exe_resources.h"

namespace seo5 {
namespace {

namespace fs = std::filesystem;

std::string Le16(uint32_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xffff) + Le16(v >> 16); }

struct Image {
  uint8_t width, height, colours;
  uint16_t planes, bits;
  std::string data;
};

// An .ico file: header, one 16-byte entry per image, then the images' data in order.
std::string IcoFile(const std::vector<Image>& images) {
  std::string file = Le16(0) + Le16(1) + Le16(static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const Image& i : images) {
    file += std::string{static_cast<char>(i.width), static_cast<char>(i.height),
                        static_cast<char>(i.colours), 0};
    file += Le16(i.planes) + Le16(i.bits) + Le32(static_cast<uint32_t>(i.data.size())) +
            Le32(offset);
    offset += static_cast<uint32_t>(i.data.size());
  }
  for (const Image& i : images) file += i.data;
  return file;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class IconSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / "seo5-icon-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    exe_ = dir_ + "/temp.tmp";
    // A real program to carry the table: /bin/true, which must keep running.
    fs::copy_file("/bin/true", exe_);
    fs::permissions(exe_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }

  bool Runs() {
    std::string command = "'" + exe_ + "'";
    return system(command.c_str()) == 0;
  }

  std::string dir_, exe_;
};

TEST_F(IconSwap, WritesTheGroupRecordAndTheFirstImageExactly) {
  const std::vector<std::vector<Image>> icons = {
      {{32, 32, 0, 1, 32, std::string(4264, '\x11')}},
      {{16, 16, 16, 1, 4, std::string(296, '\x22')},
       {48, 48, 0, 1, 32, std::string(9640, '\x33')},
       {0, 0, 0, 1, 32, "\x89PNG\r\n\x1a\n more"}},
  };
  for (const std::vector<Image>& images : icons) {
    std::string icon = dir_ + "/Icon.ico";
    WriteFile(icon, IcoFile(images));
    ASSERT_TRUE(ReplaceExeIcon(icon, exe_));
    auto resources = exe_resources::Read(exe_);
    ASSERT_TRUE(resources.has_value());
    ASSERT_EQ(resources->size(), 2u) << "the table is replaced, not stacked";
    const Image& first = images[0];
    std::string group = Le16(0) + Le16(1) + Le16(1) +
                        std::string{static_cast<char>(first.width),
                                    static_cast<char>(first.height),
                                    static_cast<char>(first.colours), 0} +
                        Le16(first.planes) + Le16(first.bits) +
                        Le32(static_cast<uint32_t>(first.data.size())) + Le16(1);
    ASSERT_EQ(group.size(), 20u);
    const auto* g = exe_resources::Find(*resources, 14, 1, 0x0804);
    const auto* i = exe_resources::Find(*resources, 3, 1, 0x0804);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(g->data, group);
    EXPECT_EQ(i->data, first.data);
    // Read back as a one-image icon file for the windows.
    EXPECT_EQ(ReadExeIcon(exe_), IcoFile({first}));
    EXPECT_TRUE(Runs());
  }
}

TEST_F(IconSwap, BadIconFilesChangeNothing) {
  std::string good = IcoFile({{32, 32, 0, 1, 32, std::string(100, 'x')}});
  std::string outside = good;
  outside[18] = static_cast<char>(200);  // image offset beyond the end
  std::string too_long = good;
  too_long[14] = static_cast<char>(101);  // one byte more than the file holds
  std::string huge = good;
  huge.replace(14, 4, Le32(0xfffffff0u));
  std::string no_images = good;
  no_images.replace(4, 2, Le16(0));
  std::string cursor = good;
  cursor.replace(2, 2, Le16(2));
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"shorter than its header", good.substr(0, 21)},
      {"image outside the file", outside},
      {"image running past the end", too_long},
      {"absurd image size", huge},
      {"no images", no_images},
      {"not an icon", cursor},
  };
  ASSERT_TRUE(ReplaceExeIcon([&] {
    WriteFile(dir_ + "/first.ico", IcoFile({{16, 16, 0, 1, 8, "first image"}}));
    return dir_ + "/first.ico";
  }(), exe_));
  std::string before = ReadFile(exe_);
  for (const auto& [name, bytes] : cases) {
    WriteFile(dir_ + "/bad.ico", bytes);
    EXPECT_FALSE(ReplaceExeIcon(dir_ + "/bad.ico", exe_)) << name;
    EXPECT_EQ(ReadFile(exe_), before) << name;
  }
  EXPECT_FALSE(ReplaceExeIcon(dir_ + "/missing.ico", exe_));
  EXPECT_EQ(ReadFile(exe_), before);
  // Nothing half-written was left beside it either.
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) (void)e, ++entries;
  EXPECT_EQ(entries, 3u);  // temp.tmp, first.ico, bad.ico
}

TEST_F(IconSwap, ManySwapsKeepOneTableAndARunningProgram) {
  uintmax_t plain_size = fs::file_size(exe_);
  std::string icon = dir_ + "/Icon.ico";
  for (int n = 1; n <= 20; ++n) {
    WriteFile(icon, IcoFile({{32, 32, 0, 1, 32, std::string(static_cast<size_t>(n * 37), 'a')}}));
    ASSERT_TRUE(ReplaceExeIcon(icon, exe_));
  }
  // image + the last icon's data + group record + two directory records + trailer
  EXPECT_EQ(fs::file_size(exe_), plain_size + 20 * 37 + 20 + 2 * 16 + 24);
  EXPECT_TRUE(Runs());
  auto mode = fs::status(exe_).permissions();
  EXPECT_TRUE((mode & fs::perms::owner_exec) != fs::perms::none);
}

TEST(ExeResources, DamagedTablesAreNeitherReadNorOverwritten) {
  std::string table = exe_resources::BuildTable({{3, 1, 0x0804, "abc"}, {14, 1, 0x0804, "de"}});
  std::string file = "program image" + table;
  auto parsed = exe_resources::Parse(file);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->image_size, 13u);
  ASSERT_EQ(parsed->resources.size(), 2u);
  EXPECT_EQ(parsed->resources[1].data, "de");

  std::string no_table = "just a program";
  ASSERT_TRUE(exe_resources::Parse(no_table).has_value());
  EXPECT_TRUE(exe_resources::Parse(no_table)->resources.empty());

  // Every single changed byte of the trailer's numbers or a record's offset or size.
  size_t trailer = file.size() - 24;
  size_t directory = trailer - 32;
  for (size_t at : {trailer, trailer + 4, trailer + 8, trailer + 12, directory + 8,
                    directory + 12, directory + 16 + 8, directory + 16 + 12}) {
    std::string damaged = file;
    damaged[at + 1] = static_cast<char>(damaged[at + 1] ^ 0x40);
    EXPECT_FALSE(exe_resources::Parse(damaged).has_value()) << "byte " << at;
  }
  // A table claiming to be bigger than the file.
  EXPECT_FALSE(exe_resources::Parse(table.substr(5)).has_value());
}

}  // namespace
}  // namespace seo5
