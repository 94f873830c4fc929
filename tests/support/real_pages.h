// The engine's real result pages, saved byte for byte by others and kept beside the
// project (../shared/realpages, or the folder $SEO5_REALPAGES names), never copied into
// it; and what a person reads on each of them, written down by reading the pages: the
// organic results of the left column in page order, each with its number, the address it
// names (or that only its redirect link can tell, or that it is the engine's own card with
// no target), and its title; and the numbered blocks of the right column, which are no
// results. Tests that need the pages skip, saying so, where the folder is absent.
#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "search/result_page.h"

namespace seo5::testing {

// Where a block's address comes from, as a person reading the page would say.
enum class Source {
  kNamed,     // the page names it: display address, the engine's target or a data-url
  kRedirect,  // only its redirect link leads there
  kNoTarget,  // the engine's own card ("people also search"): no site stands there
};

// One result as a person reads it. The numbers are the page's own and need not start at 1: the
// last page lists only 13 and 14.
struct TruthBlock {
  int number;
  // Only kNamed entries carry an address; every kRedirect and kNoTarget entry here has "".
  Source source;
  // Shortened addresses keep the trailing "..." the page shows, and some carry a scheme while
  // others do not, so a test compares hosts through HostOf or the exact string.
  const char* address;  // kNamed: as the page names it (UTF-8); else empty
  // May be empty: every kNoTarget card has no title, and so does one kNamed block.
  const char* title;    // UTF-8, as shown (icon glyphs left out)
};

// One saved page and its expected reading. Pages whose kind is not kRead (no results,
// verification) have empty block lists.
struct TruthPage {
  const char* file;  // under the folder
  PageKind kind;     // read as the first page of its keyword
  // In page order of the left column; two pages saved under different file names list the same six
  // results.
  std::vector<TruthBlock> blocks;
  // Empty on most pages; a few pages hold {1} and one holds {1, 2}.
  std::vector<int> right_column;  // numbers of blocks outside the left column
};

// The page's file in test output instead of its bytes.
inline void PrintTo(const TruthPage& page, std::ostream* os) { *os << page.file; }

// The folder of saved pages, or nullopt when it is absent.
inline std::optional<std::string> RealPagesDir() {
  // SEO5_REALPAGES takes precedence over SEO5_SOURCE_DIR. With neither set, dir stays empty and
  // the answer is nullopt. An empty SEO5_REALPAGES also gives nullopt, with no fallback, because
  // its branch is still taken.
  std::string dir;
  if (const char* given = std::getenv("SEO5_REALPAGES")) dir = given;
  else if (const char* source = std::getenv("SEO5_SOURCE_DIR"))
    dir = std::string(source) + "/../shared/realpages";
  if (dir.empty()) return std::nullopt;
  // The folder counts as present only when its README.md opens, so a folder without one reads as
  // absent and the tests skip.
  std::ifstream readme(dir + "/README.md");
  if (!readme) return std::nullopt;
  return dir;
}

// The skip message, naming both ways of giving the folder.
inline constexpr char kNoRealPages[] =
    "the saved real result pages are absent (../shared/realpages beside the project, or "
    "$SEO5_REALPAGES): nothing to read";

// The bytes of a saved page; empty when it cannot be read.
inline std::string RealPage(const std::string& dir, const std::string& file) {
  // A stream that failed to open still has a buffer, but it yields no bytes. The insertion then
  // only sets failbit on `bytes`, so an unreadable file returns "" without throwing.
  std::ifstream in(dir + "/" + file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What a person reads on each saved result page.
inline const std::vector<TruthPage>& TruthPages() {
  // Built once on the first call and returned by reference for the rest of the program. Entries
  // run in file-name order within each set.
  static const std::vector<TruthPage> kPages = {
    {"set1-2021/baike-img.html", PageKind::kRead,
     {
         {1, Source::kNamed, "www.python.org/", "Welcome to Python.org官方"},
         {2, Source::kNamed, "baike.baidu.com/", "Python(计算机程序设计语言)_百度百科"},
         {3, Source::kNamed, "warehouse.python.org/", "PyPI · The Python Package Index"},
         {4, Source::kNamed, "www.python.org/getit/", "下载和安装 python - Download Python | Python.org"},
         {5, Source::kNamed, "www.jkeabc.com/soft/20200819/7...", "Python 3.7.9与3.6.12发布 会根据需要定期生成_剑客网"},
         {6, Source::kNamed, "www.runoob.com/python/python-t...", "Python 基础教程 | 菜鸟教程"},
         {7, Source::kRedirect, "", "你都用 Python 来做什么? - 知乎"},
         {8, Source::kNamed, "c.biancheng.net/python/", "Python基础教程,Python入门教程(非常详细)_C语言中文网"},
         {9, Source::kNamed, "www.runoob.com/python3/python3...", "Python3 教程 | 菜鸟教程"},
         {10, Source::kNamed, "http://3108.lightapp.baidu.com/Python", "Python_视频大全_高清在线观看"},
     },
     {}},
    {"set1-2021/baike-none.html", PageKind::kRead,
     {
         {1, Source::kRedirect, "", "ASTM A106/A106M-2018- 道客巴巴"},
         {2, Source::kRedirect, "", "ASTM A106 中文版 高温作业碳钢无缝钢管_百度文库"},
         {3, Source::kRedirect, "", "ASTM A106 A106M-18 高温用无缝碳钢管的标准规范 (中英文版合订..."},
         {4, Source::kNamed, "baike.baidu.com/", "ASTM A106无缝钢管_百度百科"},
         {5, Source::kRedirect, "", "ASTM A106/A106M-2015- 道客巴巴"},
         {6, Source::kNamed, "www.astm.org/Standards/A106", "ASTM A106 / A106M - 19a Standard Specification for Seamless..."},
         {7, Source::kRedirect, "", "ASTM A106M-2010_图文_百度文库"},
         {8, Source::kNamed, "www.ishare5.com/5560035/", "ASTM A106中文版.pdf - 矿业冶金 - 专业资料 - 爱分享网(免费资源..."},
         {9, Source::kRedirect, "", "a106是什么材质_百度知道"},
         {10, Source::kRedirect, "", "ASTM A106/A106M-2018 - 道客巴巴"},
     },
     {}},
    {"set1-2021/baike-video.html", PageKind::kRead,
     {
         {1, Source::kNamed, "baike.baidu.com/", "我(汉语汉字)_百度百科"},
         {2, Source::kNamed, "hanyu.baidu.com", "我_百度汉语"},
         {3, Source::kNamed, "www.ooopic.com/", "我图网-商用产品设计方案,工业品牌包装,正版图片设计素材下载"},
         {4, Source::kRedirect, "", "《我》的作文_图文_百度文库"},
         {5, Source::kNamed, "http://www.18183.com/minecraft/201511/463262.html?soucre=bdald", "我的世界下界传送门作用详细介绍_18183我的世界专区"},
         {6, Source::kNamed, "image.baidu.com", "我_百度图片"},
         {7, Source::kNamed, "y.qq.com", "我在线试听_高音质歌曲_QQ音乐"},
         {8, Source::kRedirect, "", "“妈妈我怕”:成都14岁坠亡少女被性侵后的世界"},
         {9, Source::kRedirect, "", "关于我的作文、小学生自我介绍、描写我的作文、以我为话题的作文-..."},
         {10, Source::kNamed, "http://tieba.baidu.com/f?kw=%CE%D2&fr=ala0&loc=rec", "我吧_百度贴吧"},
     },
     {}},
    {"set1-2021/calc.html", PageKind::kRead,
     {
         {1, Source::kNamed, "http://open.baidu.com/static/calculator/calculator.html", ""},
         {2, Source::kRedirect, "", "107乘13简便计算_百度知道"},
         {3, Source::kRedirect, "", "(5+13)*20《5*20*13的原因_作业"},
         {4, Source::kNamed, "wenda.so.com/q/1368340887067...", "107乘13简便计算_360问答"},
         {5, Source::kRedirect, "", "等差数列步长f(x)=5*x^13+13*x^5+k*a*x对任意X,输入K后能找到a值..."},
         {6, Source::kRedirect, "", "历年理科数学重点题10713.docx_百度文库"},
         {7, Source::kRedirect, "", "20.5.13一大波转债要上市了,想想怎么操作好吧_低风险ETF可转债_新..."},
         {8, Source::kRedirect, "", "跟我一起写 Makefile(十三) - 陈皓专栏 【空谷幽兰,心..._CSDN博客"},
         {9, Source::kRedirect, "", "黑马程序员——java学习5(107-126)——内部类,异常,包 - 我不是死..."},
         {10, Source::kRedirect, "", "少爷的乐高系列 篇十三:LEGO 乐高 10715 经典创意 Classic套装..."},
     },
     {}},
    {"set1-2021/news.html", PageKind::kRead,
     {
         {1, Source::kNamed, "https://expert.baidu.com/med/template/#/pages/speTopic/dict/index?tab=%E6%A6%82%E8%BF%B0&title=%E6%96%B0%E5%9E%8B%E5%86%A0%E7%8A%B6%E7%97%85%E6%AF%92%E8%82%BA%E7%82%8E&contentid=ydxx_8829639274010099959&query=%E6%96%B0%E5%86%A0&sf_ref=dict_home", "新型冠状病毒肺炎"},
         {2, Source::kNamed, "https://www.baidu.com/s?tn=news&rtt=1&bsst=1&wd=%E6%96%B0%E5%86%A0&cl=2", "新冠的最新相关信息"},
         {3, Source::kRedirect, "", "新冠病毒到底有多严重了? - 知乎"},
         {4, Source::kNoTarget, "", ""},
         {5, Source::kRedirect, "", "美国防部长新冠检测呈阴性"},
         {6, Source::kNamed, "www.huyong.org.cn/xinguan/tian...", "天津新冠疫情最新消息今天"},
         {7, Source::kRedirect, "", "华春莹回应特朗普夫妇新冠检测阳性:希望他们早日康复_..."},
         {8, Source::kRedirect, "", "新冠吧-百度贴吧"},
         {9, Source::kNamed, "openkg.cn/group/coronavi...", "新冠专题 - 开放知识图谱"},
         {10, Source::kNamed, "http://xin.baidu.com/?fm=ecl_vmp_project", "新冠隶属于联冠(中山)胶粘制品有限公司 - 企业信息"},
         {11, Source::kNamed, "www.xguan.net/", "新冠投资集团有限公司"},
     },
     {1}},
    {"set1-2021/no_pager.html", PageKind::kRead,
     {
         {1, Source::kNamed, "http://xueshu.baidu.com/s?wd=paperuri:(6c70932958ddf6f58c7b5c59a9ece0b2)&filter=sc_long_sign&sc_ks_para=q%3DRecent+Deaths&tn=SE_baiduxueshu_c1gjeupa&ie=utf-8&sc_us=17467402090121962196", "Recent Deaths - 百度学术"},
     },
     {}},
    {"set1-2021/no_related.html", PageKind::kRead,
     {
         {1, Source::kRedirect, "", "人民币大写的一二三四五六七八怎么写 - 百度知道"},
         {2, Source::kRedirect, "", "一二三四五六七八九十大小写有什么区别 - 百度知道"},
         {3, Source::kNamed, "jump2.bdimg.com/f?kw=一二三四五六七七", "一二三四五六七七吧-百度贴吧--百度:一二三四五六七七..."},
         {4, Source::kRedirect, "", "…一二三四五六七吧? - 知乎"},
         {5, Source::kRedirect, "", "一二三四五六七【天刀树洞吧】_百度贴吧"},
         {6, Source::kNamed, "www.baobao88.com/bbmusic/erge/...", "一二三四五六七(我的朋友在哪里) - 儿童歌曲试听 - 儿..."},
         {7, Source::kRedirect, "", "2018最新顺口溜一二三四五六七八九十,送给你的亲朋吧!"},
         {8, Source::kRedirect, "", "数字诗(二):那些“一二三四五六七八九十”的爱情“数..."},
         {9, Source::kRedirect, "", "历史上最会骂人的对联,上联:“一二三四五六七”,下联..."},
         {10, Source::kNamed, "haoshilao.com/524860/", "初一二三四五六七 吃饭睡觉打游戏是什么歌-书画/音乐 ..."},
     },
     {}},
    {"set1-2021/none-pager.html", PageKind::kNoResults,
     {
     },
     {}},
    {"set1-2021/normal.html", PageKind::kRead,
     {
         {1, Source::kNamed, "baike.baidu.com/", "Python(计算机程序设计语言)_百度百科"},
         {2, Source::kNamed, "www.python.org/", "Welcome to Python.org官方"},
         {3, Source::kNamed, "www.python.org/getit/", "下载和安装 python - Download Python | Python.org"},
         {4, Source::kNamed, "www.runoob.com/python/python-t...", "Python 基础教程 | 菜鸟教程"},
         {5, Source::kRedirect, "", "你都用 Python 来做什么? - 知乎"},
         {6, Source::kRedirect, "", "“学完Python,可以上天”"},
         {7, Source::kRedirect, "", "Python3 * 和 ** 运算符_极客点儿-CSDN博客_python **"},
         {8, Source::kNamed, "www.runoob.com/python/python-1...", "Python 100例 | 菜鸟教程"},
         {9, Source::kNamed, "c.biancheng.net/python/", "Python基础教程,Python入门教程(非常详细)_C语言中文网"},
         {10, Source::kNamed, "http://3108.lightapp.baidu.com/Python", "Python_视频大全_高清在线观看"},
     },
     {}},
    {"set1-2021/pages-single.html", PageKind::kRead,
     {
         {1, Source::kNamed, "ggzy.jiangxi.gov.cn/jxggzy/Web...", "ggzy.jiangxi.gov.cn/jxggzy/WebbuilderMIS/attach/downloadZtb..."},
         {2, Source::kNamed, "ggzy.jiangxi.gov.cn/jxggzy/Web...", "ggzy.jiangxi.gov.cn/jxggzy/WebbuilderMIS/attach/downloadZtb..."},
     },
     {}},
    {"set2-2020-2025/chengdu2025-news.html", PageKind::kRead,
     {
         {1, Source::kNamed, "https://www.cnr.cn/scfw/gstjsc/20251204/t20251204_527449264.shtml", "590万余人次 成都出入境人次已超去年总和"},
         {2, Source::kNamed, "https://baijiahao.baidu.com/s?id=1850468600290084557&wfr=spider&for=pc", "3000场公益电影为市民呈现 成都探索文化惠民新实践"},
         {3, Source::kNamed, "https://baijiahao.baidu.com/s?id=1850478423849459742&wfr=spider&for=pc", "成都市精准下放低风险食品生产许可事权 企业“家门口”拿证"},
         {4, Source::kNamed, "https://baijiahao.baidu.com/s?id=1850487770145458734&wfr=spider&for=pc", "成都做大做强工业“基石”"},
         {5, Source::kNamed, "https://baijiahao.baidu.com/s?id=1850494426953516531&wfr=spider&for=pc", "第九届成都国际诗歌周诗歌之夜:世界的诗歌在成都相遇"},
         {6, Source::kNamed, "https://baijiahao.baidu.com/s?id=1850495319674920627&wfr=spider&for=pc", "成都市第34个国际残疾人日活动举行"},
         {7, Source::kNamed, "https://baijiahao.baidu.com/s?id=1850508333606142087&wfr=spider&for=pc", "20余万场活动,覆盖百万余人!这一年的成都很暖"},
         {8, Source::kNamed, "https://baijiahao.baidu.com/s?id=1850483543361997950&wfr=spider&for=pc", "2025年成都新时代文明实践绘就幸福画卷"},
         {9, Source::kNamed, "https://baijiahao.baidu.com/s?id=1850474805770311127&wfr=spider&for=pc", "政企联动搭桥梁 选品对接促消费 成都 “村糖会” 产品选品对接会..."},
         {10, Source::kNamed, "https://baijiahao.baidu.com/s?id=1850487129873124363&wfr=spider&for=pc", "成都混团世界杯|特许商品“秒空”,火锅店客流翻倍,城市消费热力值..."},
     },
     {1}},
    {"set2-2020-2025/heiren2025-news-pn0.html", PageKind::kRead,
     {
         {1, Source::kNamed, "https://baijiahao.baidu.com/s?id=1738672488446635871&wfr=spider&for=pc", "美国一黑人男子被警察射杀,最新尸检显示:身中46弹"},
         {2, Source::kNamed, "http://www.81.cn/ss_208539/9966272.html", "非洲裔美国人:如果冲击国会的人的肤色是我们的肤色……"},
         {3, Source::kNamed, "http://baijiahao.baidu.com/s?id=1676444132483790165&wfr=spider&for=pc", "白宫外乱了!数百名示威者发起抗议,警方发射橡皮子弹和眩晕弹致多..."},
         {4, Source::kNamed, "https://www.jfdaily.com/news/detail.do?id=252702", "果然闹起来了!黑人死于警察暴力引发抗议,警方用催泪弹驱散人群"},
         {5, Source::kNamed, "https://fashion.ifeng.com/c/7qYMkpTFtOc", "黑人老哥拥有超人枪法,换弹速度飞快,子弹还可以折射"},
         {6, Source::kNamed, "https://www.rmzxb.com.cn/c/2014-10-10/389851.shtml", "美黑人青年被白人警察17枚子弹射杀 引爆种族关系紧张"},
     },
     {1}},
    {"set2-2020-2025/heiren2025-news-pn10.html", PageKind::kRead,
     {
         {1, Source::kNamed, "https://baijiahao.baidu.com/s?id=1738672488446635871&wfr=spider&for=pc", "美国一黑人男子被警察射杀,最新尸检显示:身中46弹"},
         {2, Source::kNamed, "http://www.81.cn/ss_208539/9966272.html", "非洲裔美国人:如果冲击国会的人的肤色是我们的肤色……"},
         {3, Source::kNamed, "http://baijiahao.baidu.com/s?id=1676444132483790165&wfr=spider&for=pc", "白宫外乱了!数百名示威者发起抗议,警方发射橡皮子弹和眩晕弹致多..."},
         {4, Source::kNamed, "https://www.jfdaily.com/news/detail.do?id=252702", "果然闹起来了!黑人死于警察暴力引发抗议,警方用催泪弹驱散人群"},
         {5, Source::kNamed, "https://fashion.ifeng.com/c/7qYMkpTFtOc", "黑人老哥拥有超人枪法,换弹速度飞快,子弹还可以折射"},
         {6, Source::kNamed, "https://www.rmzxb.com.cn/c/2014-10-10/389851.shtml", "美黑人青年被白人警察17枚子弹射杀 引爆种族关系紧张"},
     },
     {1}},
    {"set2-2020-2025/hello2021-web.html", PageKind::kRead,
     {
         {1, Source::kNamed, "fanyi.baidu.com", "hello - 百度翻译"},
         {2, Source::kNamed, "baike.baidu.com/", "hello(词语释义) - 百度百科"},
         {3, Source::kNamed, "tieba.baidu.com/", "hello吧 - 百度贴吧"},
         {4, Source::kNamed, "http://music.baidu.com/songsearch?key=Hello", "Hello - 歌曲"},
         {5, Source::kNamed, "image.baidu.com", "hello - 百度图片"},
         {6, Source::kNoTarget, "", ""},
         {7, Source::kNamed, "www.iciba.com/hello", "hello是什么意思_hello的翻译_音标_读音_用法_例句_爱词霸..."},
         {8, Source::kNamed, "http://3108.lightapp.baidu.com/Hello", "Hello - 视频大全 - 高清在线观看"},
         {9, Source::kNamed, "www.hello.com/", "hello network"},
         {10, Source::kNamed, "account.hisupplier.com/", "hello: 三元游戏新濠棋牌app开发"},
         {11, Source::kNamed, "dict.cn/hello", "hello是什么意思_hello在线翻译_英语_读音_用法_例句_海词..."},
     },
     {}},
    {"set2-2020-2025/verify2020-captcha.html", PageKind::kVerification,
     {
     },
     {}},
    {"set2-2020-2025/wc2022-web.html", PageKind::kRead,
     {
         {1, Source::kRedirect, "", "荷兰阿根廷场上爆发冲突"},
         {2, Source::kNamed, "http://3108.lightapp.baidu.com/%BA%C9%C0%BC%B0%A2%B8%F9%CD%A2%B3%A1%C9%CF%B1%AC%B7%A2%B3%E5%CD%BB", "视频"},
         {3, Source::kNamed, "https://www.baidu.com/s?tn=news&rtt=1&bsst=1&wd=%E8%8D%B7%E5%85%B0%E9%98%BF%E6%A0%B9%E5%BB%B7%E5%9C%BA%E4%B8%8A%E7%88%86%E5%8F%91%E5%86%B2%E7%AA%81&cl=2", "资讯"},
         {4, Source::kNamed, "https://news.china.com/socialgd/10000169/20221210/44066666_2.html", "荷兰阿根廷场上爆发冲突 差点引发两队群殴……_新闻频道_..."},
         {5, Source::kNamed, "https://www.qxbk.com/life/81160.html", "荷兰阿根廷场上爆发冲突(阿根廷对荷兰点球 ) - 趣星百科"},
         {6, Source::kNamed, "https://www.sohu.com/a/615747742_120761306", "积怨已深!阿根廷荷兰场上爆发冲突,梅西罕见狂喷多人_帕雷..."},
         {7, Source::kNoTarget, "", ""},
         {8, Source::kNamed, "https://m.qtx.com/others/167960.html", "荷兰阿根廷场上爆发冲突 帕雷德斯凶狠放铲爆射荷兰替补席..."},
         {9, Source::kNamed, "https://3g.163.com/sports/article_cambrian/HO6V2MF500059D57.html", "...世界杯|穆利|莫利纳|里奥梅西|阿根廷队_手机网易网"},
         {10, Source::kNamed, "3g.163.com/v/video/VKN9EJ4.....", "罕见一幕!荷兰阿根廷大规模冲突 解说:这个时候脑子要清楚啊_网..."},
         {11, Source::kNamed, "https://www.163.com/dy/article/HO6VKBUT05493E03.html", "...冲突!世界杯最精彩一战,奇迹上演了|帕雷德斯|里奥梅西|..."},
         {12, Source::kNamed, "https://www.xuexila.com/yundong/zuqiu/c1663503.html", "荷兰vs阿根廷历史交锋记录(一览)"},
         {13, Source::kNamed, "http://baijiahao.baidu.com/s?id=1751563255099921880&wfr=spider&for=pc", "荷兰vs阿根廷前瞻:历史上有五次交锋,近两场比分均为0-0"},
     },
     {1, 2}},
    {"set3-2026-web/mcp2026-web.html", PageKind::kRead,
     {
         {13, Source::kNamed, "mcp.wiki/", "Model Context Protocol 中文文档 - MCP Wiki"},
         {14, Source::kNamed, "https://cloud.tencent.com/developer/article/2516186", "MCP - Model Context Protocol大模型时代的互联互通新标准-腾讯云..."},
     },
     {}},
  };
  // The reference stays valid until the program ends, so callers may keep it.
  return kPages;
}

// The host of an address as a page names it ("www.a.com/x", "https://a.cn/?q").
inline std::string HostOf(const std::string& address) {
  size_t scheme = address.find("://");
  std::string rest = scheme == std::string::npos ? address : address.substr(scheme + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

// The pages that hold results.
inline std::vector<TruthPage> PagesWithResults() {
  // Copies the kRead pages in their order and drops the no-results and verification pages. Every
  // kRead entry here has at least one block, so a test over these always has blocks to compare.
  std::vector<TruthPage> pages;
  for (const TruthPage& page : TruthPages())
    if (page.kind == PageKind::kRead) pages.push_back(page);
  return pages;
}

}  // namespace seo5::testing
