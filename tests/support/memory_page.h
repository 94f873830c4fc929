// MemoryPage: the console document as an in-memory Page, for unit tests of the mailbox
// and the commands.
//
// Elements are input fields or other elements, found by id; an input added with
// AddNamedInput has only a name, so the mailbox operations find it (as the page's lookup
// by id or name does) and the writes by id (getElementById) do not. Every operation that changes the page is recorded in order,
// writes to absent elements included (marked as not landed). The page's own script is
// played by the test: it sets values directly, and can react to what the program does
// (React), e.g. raise a flag again right after it was taken.
//
// Threading: like any Page, UI thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/page.h"

namespace seo5::testing {

class MemoryPage : public Page {
 public:
  enum class Kind { kInput, kOther };
  struct Element {
    Kind kind = Kind::kInput;
    std::string value;
    std::string html;
    std::string display;
    std::string width;
    bool name_only = false;
  };
  // One change made by the program, in the order they happened.
  struct Event {
    std::string op;      // "take", "end", "value", "field", "html", "prepend", "show",
                         // "width" or "call"
    std::string id;      // the element id, or the function name of a "call"
    std::string text;    // what was written ("0" for a take; the arguments of a call,
                         // numbers in decimal and texts as they are, joined by ",")
    bool landed = true;  // false when the element was absent and the write was ignored
                         // (for "end": when the flag was not "0", so nothing was written)
  };

  // Building the document (the page's script; not recorded).
  void AddInput(const std::string& id, std::string value = "");
  void AddNamedInput(const std::string& name, std::string value = "");
  void AddElement(const std::string& id, std::string html = "");
  void Remove(const std::string& id);
  bool Has(const std::string& id) const { return elements_.count(id) != 0; }
  // The element; throws std::out_of_range when it is absent, so a test fails loudly.
  Element& at(const std::string& id) { return elements_.at(id); }
  const std::string& value(const std::string& id) const { return elements_.at(id).value; }
  const std::string& html(const std::string& id) const { return elements_.at(id).html; }
  void SetValue(const std::string& id, std::string value) { at(id).value = std::move(value); }
  void SetTable(const std::string& id, std::vector<TableRow> rows) {
    tables_[id] = std::move(rows);
  }

  // While true the page reports Busy.
  bool busy = false;
  // How often Busy() was asked.
  int busy_checks = 0;

  // Runs `action` once, right after the first event with this op and id.
  void React(std::string op, std::string id, std::function<void()> action);

  const std::vector<Event>& events() const { return events_; }
  // The events with this op, in order.
  std::vector<Event> EventsOf(const std::string& op) const;
  void ClearEvents() { events_.clear(); }

  // Page
  bool Busy() override;
  bool FindMailboxField(const std::string& id) override;
  std::optional<TakenFlag> TakeCommandFlag(const std::string& flag_id,
                                           const std::vector<std::string>& param_ids) override;
  void MarkCommandEnded(const std::string& flag_id) override;
  std::optional<GbkText> ReadFieldValue(const std::string& id) override;
  void SetFieldValue(const std::string& id, const GbkText& value) override;
  bool FindElement(const std::string& id) override { return Find(id) != nullptr; }
  void SetElementValue(const std::string& id, const GbkText& value) override;
  void SetElementHtml(const std::string& id, const GbkText& html) override;
  std::optional<GbkText> ElementHtml(const std::string& id) override;
  void PrependElementHtml(const std::string& id, const GbkText& html) override;
  void ShowElement(const std::string& id, bool visible = true) override;
  void SetElementWidth(const std::string& id, const std::string& css_width) override;
  void CallPageFunction(const std::string& name, const std::vector<ScriptArg>& args) override;
  std::vector<TableRow> TableRows(const std::string& table_id) override;
  std::string TableTicks(const std::string& table_id) override;
  // Compares the ticks with those TableTicks last answered, as a page that watches them
  // would tell.
  bool TableTicksMayHaveChanged(const std::string& table_id) override;
  // How often an element's HTML, a whole table and its ticks were read.
  int html_reads = 0;
  int table_reads = 0;
  int tick_reads = 0;

 private:
  struct Reaction {
    std::string op;
    std::string id;
    std::function<void()> action;
  };

  Element* Find(const std::string& id);
  std::string Ticks(const std::string& table_id) const;
  Element* FindInput(const std::string& id);
  // Records the event, then runs the first reaction that waits for it.
  void Record(std::string op, std::string id, std::string text, bool landed);

  std::map<std::string, Element> elements_;
  std::map<std::string, std::vector<TableRow>> tables_;
  std::map<std::string, std::string> ticks_answered_;  // by TableTicks, per table
  std::vector<Event> events_;
  std::vector<Reaction> reactions_;
};

}  // namespace seo5::testing
