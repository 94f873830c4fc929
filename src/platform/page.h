// Page: the web console document as the console commands see it.
//
// The GTK front-end implements it on a WebKit view (every call is one script evaluation);
// unit tests of the commands use an in-memory document. Texts are GBK; implementations
// convert at their edge. Element ids are ASCII.
//
// Threading: UI thread only.
// Failure: an element that does not exist reads as absent and ignores writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace seo5 {

class Page {
 public:
  virtual ~Page() = default;

  // True while the document is loading; pollers skip their tick then.
  virtual bool Busy() = 0;
  // Whether the mailbox (hidden input) field `id` exists.
  virtual bool FindMailboxField(const std::string& id) = 0;
  // In one step: if field `flag_id` holds "1", sets it to "0" and returns the values of
  // `param_ids` in order; otherwise returns nullopt and changes nothing.
  virtual std::optional<std::vector<std::string>> TakeCommandFlag(
      const std::string& flag_id, const std::vector<std::string>& param_ids) = 0;
  virtual bool FindElement(const std::string& id) = 0;
  virtual void SetElementValue(const std::string& id, const std::string& value) = 0;
  virtual void SetElementHtml(const std::string& id, const std::string& html) = 0;
  virtual std::string ElementHtml(const std::string& id) = 0;
  // Puts `html` in front of the element's inner HTML, in one step.
  virtual void PrependElementHtml(const std::string& id, const std::string& html) = 0;
  virtual void ShowElement(const std::string& id, bool visible) = 0;
  virtual void SetElementWidth(const std::string& id, const std::string& css_width) = 0;
  // Calls the page's script function `name` with string arguments.
  virtual void CallPageFunction(const std::string& name, const std::vector<std::string>& args) = 0;
  // The check boxes of the rows of the table with id `table_id`: for each data row, its
  // cells' texts and whether its check box is ticked.
  struct TableRow {
    std::vector<std::string> cells;
    bool checked = false;
  };
  virtual std::vector<TableRow> TableRows(const std::string& table_id) = 0;
};

}  // namespace seo5
