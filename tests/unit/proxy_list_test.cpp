#include "search/proxy_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace seo5 {
namespace {

TEST(ProxyList, ReadsEveryFormAndSkipsCommentsAndBlanks) {
  Result<std::vector<Proxy>> list = ParseProxyList(
      "# office proxies\r\n"
      "\n"
      "http://10.0.0.1:8080\r\n"
      "  SOCKS5://Bob:p@ss:w0rd@Proxy.Example.com:1080  \n"
      "socks5h://[::1]:9050\n");
  ASSERT_TRUE(list.ok()) << list.status().message();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].Display(), "http://10.0.0.1:8080");
  const Proxy& bob = (*list)[1];
  EXPECT_EQ(bob.scheme, "socks5");
  EXPECT_EQ(bob.host, "proxy.example.com");
  EXPECT_EQ(bob.port, 1080);
  EXPECT_EQ(bob.user, "Bob");
  EXPECT_EQ(bob.password, "p@ss:w0rd");  // up to the last @, as written
  EXPECT_EQ(bob.Display(), "socks5://Bob:***@proxy.example.com:1080");
  EXPECT_EQ(bob.ForClient().url, "socks5://proxy.example.com:1080");
  EXPECT_EQ((*list)[2].Address(), "socks5h://[::1]:9050");
}

TEST(ProxyList, RefusesAListItCannotUseWhole) {
  struct Case {
    std::string text;
    std::string said;  // a part of the message
  };
  const Case cases[] = {
      {"", "names no proxy"},
      {"# only a comment\n\n", "names no proxy"},
      {"http://a:1\nftp://b:2\n", "line 2: unknown scheme"},
      {"http://a:1\n\nhttp://b\n", "line 3: no port"},
      {"http://a:0\n", "line 1: the port"},
      {"http://a:65536\n", "line 1: the port"},
      {"http://a:80/path\n", "line 1: a space, path"},
      {"http://a b:80\n", "line 1: a space"},
      {"10.0.0.1:8080\n", "line 1: expected scheme://"},
      {"http://:pw@a:80\n", "line 1: credentials"},
      {"http://u:secret@a:80\nhttp://b:1\nhttp://u:other@A:80\n",
       "line 3: http://u:***@a:80 is already on line 1"},
      {std::string("http://a:1\n\0\x01\x02", 14), "not a text file"},
      {"http://a:1\n\xff\xfe\n", "not a text file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<std::vector<Proxy>> list = ParseProxyList(c.text);
    ASSERT_FALSE(list.ok());
    EXPECT_NE(list.status().message().find(c.said), std::string::npos) << list.status().message();
    EXPECT_EQ(list.status().message().find("secret"), std::string::npos);
  }
}

TEST(ProxyList, FileLargerThanTheCapIsRefusedUnread) {
  const std::string path = ::testing::TempDir() + "/proxy_list_huge.txt";
  {
    std::ofstream out(path, std::ios::binary);
    std::string line = "http://10.0.0.1:8080\n";
    for (size_t written = 0; written <= kMaxProxyListBytes; written += line.size()) out << line;
  }
  Result<std::vector<Proxy>> list = ReadProxyList(path);
  ASSERT_FALSE(list.ok());
  EXPECT_NE(list.status().message().find("larger than 1 MiB"), std::string::npos);
  std::remove(path.c_str());
  EXPECT_FALSE(ReadProxyList(path).ok());  // gone: cannot be read
}

}  // namespace
}  // namespace seo5
