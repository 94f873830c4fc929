// The scripts that the WebKit page adapter runs in the console page, one per operation.
//
// Every argument enters a script as a JSON string literal (JsonQuote), never pasted, so
// no text can end a string, a statement or a <script> element. Ids and texts are UTF-8
// here; the adapter converts from GBK before it builds a script.
//
// Mailbox fields are found as the console's IE host found them: the first element in
// document order whose id or name is the id, taken only when it is an input, textarea
// or select; anything else reads as absent.
//
// Reads of mailbox fields report the field's state (its value, or null when absent)
// together with the document token and message count of the mailbox watcher (below), so
// that the adapter can tell whether it may trust that state until the watcher reports a
// change. Every script catches its own exceptions: a read answers null, a write does
// nothing.
//
// Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace seo5::gtk {

// Name of the script message handler the mailbox watcher posts to.
inline constexpr char kMailboxHandlerName[] = "seo5mailbox";

// The mailbox watcher, a user script for the main frame at document start. It posts
// {d: document token, s: message number, i: null, r} when the document starts (and with
// a new token when the document comes back from the back-forward cache) and once more
// when the document itself is parsed (DOMContentLoaded), and {d, s, f: [id...], r} as
// soon as the state of mailbox fields that a read has noted is no longer the state that
// read reported (the fields found changed together, in one message). r is true once the
// document is parsed, whatever its images, styles or frames still do. It notices at once
// the page's own `el.value = ...` on input, textarea and select elements (through the
// prototypes' setters, and through a setter that the page defines on a noted field or
// on a prototype, which it wraps and runs), input and change events, attribute changes
// (setAttribute, id, name), inserted, removed and replaced elements. It runs no timer:
// a change that none of these shows (setRangeText, a setter taken from another frame)
// is found when a read notes the field again. A field is reported once per read that
// noted it, however often it changes meanwhile.
// It watches the ticks of a table that TableTicksScript has noted the same way, and posts
// {d, s, i: table id, t: 1, r} once they are no longer those it answered: at once after
// a click, a change of `checked` or of the checked attribute, inserted or removed
// elements, or a form reset.
// It never throws into the page, and the page's console never shows an error of its.
// An error of its own (the page has broken a built-in it uses) makes it post {d, s, x: 1}
// once, and its notes answer a null token from then on: its word is not to be trusted.
std::string MailboxWatcherScript();

// Reads. Answers: [token|null, count, state] plus what the operation adds.
//
// [token, count, state, taken, param...]: if the field `flag` holds exactly "1", sets it
// to "0" and reads `params` (string, or null when absent); taken is false otherwise and
// nothing is changed. state is the flag's state after the script.
std::string TakeFlagScript(std::string_view flag, const std::vector<std::string>& params);
// [token, count, state].
std::string ReadFieldScript(std::string_view id);
// [token, count, state...]: the states of the fields `ids`, in order, each noted with the
// watcher; the token is null when any of them could not be noted.
std::string RecheckScript(const std::vector<std::string>& ids);

// Answers true when getElementById finds `id`.
std::string FindElementScript(std::string_view id);
// Answers the element's inner HTML, or null when it is absent.
std::string ElementHtmlScript(std::string_view id);
// Answers [[has_input, checked, input_value, cell_html...], ...], one entry per "tr" of
// the element `id` in document order (header rows included); the cells are its "td"
// elements, and the input is the first "input" inside the first cell. [] when the element
// is absent.
std::string TableRowsScript(std::string_view id);
// Answers [token|null, count, ticks]: the ticks of the same rows as a string, one of
// '1', '0', '-' (no input) per row, "" when the element is absent; noted with the
// watcher, which tells when they change.
std::string TableTicksScript(std::string_view id);

// Writes; they answer nothing.
std::string SetValueScript(std::string_view id, std::string_view value);
// Writes the value of the mailbox field `id`, found as ReadFieldScript finds it.
std::string SetFieldValueScript(std::string_view id, std::string_view value);
std::string SetHtmlScript(std::string_view id, std::string_view html);
std::string PrependHtmlScript(std::string_view id, std::string_view html);
std::string SetStyleScript(std::string_view id, std::string_view property, std::string_view value);
// Writes "0" into the mailbox field `flag` again when it holds "0" (the value setter
// runs, so a page that watches it sees the write); any other state is left alone.
std::string MarkEndedScript(std::string_view flag);

// A call of the page's global function `name`; each argument is a ready script literal
// (JsonQuote for texts, decimal digits for numbers). A missing function, or one that
// throws, is ignored.
std::string CallFunctionScript(std::string_view name, const std::vector<std::string>& literals);

}  // namespace seo5::gtk
