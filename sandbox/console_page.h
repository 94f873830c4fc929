// The console page that "index.asp" serves to a logged-in user: the page a person works
// in, and the command mailbox through which it hands work to the seo5 client.
//
// It carries, each exactly once: the flags "sb", "nxlsb", "sugsb", "szs", "Gx_ZiRan",
// "Gx_Xg", "Gx_SugZiRan" (hidden, "0") and the mode field "ExeType" ("0"); the parameter
// fields "sokey", "nxlkey", "sugsokey", "sugurl", "FirstPM", "zhishu", "DayNum", "Id"; the
// result panel "ziran20pm" (hidden) with "key{r}pm", "key{r}url", "key{r}title" for
// r = 1..100; the progress and result elements of the three batch updates; the keyword
// table "DataList" (five header rows, then one row per keyword whose first cell holds a
// check box valued with the keyword id, the keyword in cell 2 and the site in cell 3);
// and the script functions sProcessMessage and sProcessMessageMsgTxt. Everything is
// inline (no outside resources); the text is UTF-8.
//
// With test hooks the page's script polls the sandbox for scripted actions (test_hooks.h);
// without them it starts no timer of its own.
//
// Pure function, safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "store.h"

namespace seo5::sandbox {

struct ConsoleView {
  std::string user;               // UTF-8, as stored
  std::vector<Keyword> keywords;  // every keyword of the account (types 1 and 2)
  std::vector<Job> jobs;          // the account's rank jobs
  bool test_hooks = false;
};

std::string RenderConsolePage(const ConsoleView& view);

// The page's script and style sheet, as built into the sandbox.
extern const char kConsoleScript[];
extern const char kConsoleStyle[];

}  // namespace seo5::sandbox
