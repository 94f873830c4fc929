// Page: the web console document as the console commands see it.
//
// The GTK front-end implements it on a WebKit view, where every call is one script
// evaluation, so an operation that must not be torn (take a flag and read its
// parameters; put a fragment in front of a list) is one call here. Unit tests of the
// commands use an in-memory document.
//
// Page text (values, HTML, cells, script text arguments) is GbkText; implementations
// convert at their edge. Element, table and function ids are ASCII std::string.
//
// Threading: UI thread only.
// Failure: an element that does not exist reads as absent and ignores writes; a page
// that does not answer a read in time reads as absent too. Nothing here throws.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "text/gbk_text.h"

namespace seo5 {

class Page {
 public:
  virtual ~Page() = default;

  // True while the document is loading, or while another read of this page is still
  // waiting for its answer; pollers skip their tick then.
  virtual bool Busy() = 0;

  // Whether the mailbox field `id` exists: the first element whose id or name is `id`,
  // and it is an input field (input, textarea or select). Anything else is absent.
  virtual bool FindMailboxField(const std::string& id) = 0;

  // A request taken from the mailbox.
  struct TakenFlag {
    // The values of the parameter fields, in the order asked; "" for an absent one.
    std::vector<GbkText> params;
    // False when some parameter field was absent (or not an input field).
    bool all_params_present = true;
  };
  // In one step: if the mailbox field `flag_id` holds exactly "1", sets it to "0" and
  // returns the values of `param_ids`; otherwise (absent, not an input field, any other
  // value) returns nullopt and changes nothing.
  virtual std::optional<TakenFlag> TakeCommandFlag(const std::string& flag_id,
                                                   const std::vector<std::string>& param_ids) = 0;
  // Tells the page that the command behind the mailbox flag `flag_id` has ended: in one
  // step, writes "0" into the flag again when it still holds "0", so a request raised
  // meanwhile stays raised. To a page that does not watch writes to its flag this changes
  // nothing; one that does learns that the command ended, whatever the command wrote (a
  // rank the same as before, nothing at all after an error message).
  virtual void MarkCommandEnded(const std::string& flag_id) = 0;
  // The value of the mailbox field `id`, or nullopt when it is absent.
  virtual std::optional<GbkText> ReadFieldValue(const std::string& id) = 0;
  // Writes `value` into the mailbox field `id`, the field ReadFieldValue reads (by id or
  // by name); nothing when it is absent.
  virtual void SetFieldValue(const std::string& id, const GbkText& value) = 0;

  // Result elements, found by id (getElementById).
  virtual bool FindElement(const std::string& id) = 0;
  virtual void SetElementValue(const std::string& id, const GbkText& value) = 0;
  // Sets the inner HTML as given, without escaping: the page renders what it is sent.
  virtual void SetElementHtml(const std::string& id, const GbkText& html) = 0;
  // The inner HTML, or nullopt when the element is absent.
  virtual std::optional<GbkText> ElementHtml(const std::string& id) = 0;
  // Puts `html` in front of the element's inner HTML, in one step, leaving what the element
  // held as it was (it is not read or written again), so the cost does not grow with the
  // element's content.
  virtual void PrependElementHtml(const std::string& id, const GbkText& html) = 0;
  // Style display "block" when `visible`, "none" otherwise.
  virtual void ShowElement(const std::string& id, bool visible = true) = 0;
  virtual void SetElementWidth(const std::string& id, const std::string& css_width) = 0;

  // Calls the page's global script function `name` with the arguments in order; an
  // integer argument goes in as a number, a text as a string. The result is not used; a
  // missing function or one that throws is ignored.
  struct ScriptArg {
    ScriptArg(GbkText s) : text(std::move(s)) {}
    ScriptArg(long long n) : is_number(true), number(n) {}
    ScriptArg(int n) : is_number(true), number(n) {}
    GbkText text;
    bool is_number = false;
    long long number = 0;
  };
  virtual void CallPageFunction(const std::string& name, const std::vector<ScriptArg>& args) = 0;

  // The rows of the table with id `table_id` (all its <tr>, header rows included, in
  // document order): the texts of the cells, and the value and ticked state of the first
  // check box of the row, when it has one.
  struct TableRow {
    std::vector<GbkText> cells;
    bool has_check_box = false;
    bool checked = false;
    GbkText check_box_value;
  };
  virtual std::vector<TableRow> TableRows(const std::string& table_id) = 0;
  // The tick state of the same rows, one character per row: '1' ticked, '0' not ticked,
  // '-' no check box; "" when the table is absent. A small read that tells whether the
  // rows or their ticks changed since TableRows, without reading the cells again.
  virtual std::string TableTicks(const std::string& table_id) = 0;
  // Whether the ticks of the table may differ from what TableTicks last answered for it:
  // false only when the page knows they do not (it watches them), true when it cannot
  // tell (never read, a new document, a watch it cannot trust). Answered without
  // reading the page, so a job may ask after every keyword and read the ticks only when
  // this says so.
  virtual bool TableTicksMayHaveChanged(const std::string& table_id) = 0;
};

}  // namespace seo5
