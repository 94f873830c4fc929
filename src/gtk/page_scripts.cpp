#include "gtk/page_scripts.h"

#include "text/escape.h"

namespace seo5::gtk {
namespace {

// The mailbox lookup shared by the watcher and the reads: F(id) is the field or null,
// S(id) its state (value text, or null when absent).
constexpr char kFieldLookup[] =
    "var F=function(i){var d=document,a=d.getElementById(i),b=d.getElementsByName(i)[0],"
    "e=!a?b:!b?a:(a.compareDocumentPosition(b)&4?a:b);"
    "return e&&/^(input|textarea|select)$/.test(e.localName)?e:null;};"
    "var S=function(i){var e=F(i);return e?String(e.value):null;};";

// T(id): the ticks of the table `id`, one of '1', '0', '-' (no check box) per "tr" in
// document order, the check box being the first "input" of the row's first "td"; "" when
// the table is absent.
constexpr char kTicks[] =
    "var T=function(i){var t=document.getElementById(i),out='';if(!t)return out;"
    "var rs=t.getElementsByTagName('tr');"
    "for(var r=0;r<rs.length;r++){"
    "var c=rs[r].getElementsByTagName('td')[0],"
    "b=c?c.getElementsByTagName('input')[0]:null;"
    "out+=b?(b.checked?'1':'0'):'-';}"
    "return out;};";

// N(id) notes the field's state with the watcher and answers [token, count, state]; in a
// page without the watcher, or when noting fails, the token is null and the adapter
// trusts nothing. It never throws: a take has set its flag to "0" by then, and an
// exception would lose the request it took.
constexpr char kNote[] =
    "var N=function(i){var m=window.__seo5_mailbox;"
    "try{if(m&&typeof m.note==='function')return m.note(i);}catch(x){}return [null,0,S(i)];};";

// A function expression applied to its arguments, every exception caught.
std::string Apply(std::string_view params, std::string_view body, std::string_view on_error,
                  std::string_view args) {
  std::string s = "(function(";
  s += params;
  s += "){try{";
  s += body;
  s += "}catch(x){return ";
  s += on_error;
  s += ";}})(";
  s += args;
  s += ");";
  return s;
}

std::string Args(std::string_view a) { return JsonQuote(a); }
std::string Args(std::string_view a, std::string_view b) {
  return JsonQuote(a) + "," + JsonQuote(b);
}

std::string ArrayLiteral(const std::vector<std::string>& literals) {
  std::string s = "[";
  for (size_t i = 0; i < literals.size(); ++i) {
    if (i) s += ",";
    s += literals[i];
  }
  return s + "]";
}

std::string QuotedArray(const std::vector<std::string>& texts) {
  std::vector<std::string> literals;
  literals.reserve(texts.size());
  for (const std::string& t : texts) literals.push_back(JsonQuote(t));
  return ArrayLiteral(literals);
}

std::string ElementWrite(std::string_view id, std::string_view text, std::string_view statement) {
  std::string body = "var e=document.getElementById(i);if(e)";
  body += statement;
  return Apply("i,v", body, "undefined", Args(id, text));
}

}  // namespace

std::string MailboxWatcherScript() {
  // Every function the page can reach (a setter, a listener, an observer, a timer) runs
  // inside try/catch: whatever the page has done to the document or to the built-ins, no
  // error of the watcher shows in the page's console or reaches the page's own code. A
  // watcher that stops working only delays requests; the pollers still find them.
  std::string s =
      "(function(){'use strict';try{"
      "var K='__seo5_mailbox';"
      "if(window!==window.top||Object.prototype.hasOwnProperty.call(window,K))return;"
      "var w=window.webkit,h=w&&w.messageHandlers&&w.messageHandlers.";
  s += kMailboxHandlerName;
  s += ";if(!h)return;"
       "var post=h.postMessage.bind(h),apply=Reflect.apply,gopd=Object.getOwnPropertyDescriptor,"
       "defp=Object.defineProperty,later=window.queueMicrotask.bind(window),mine=new WeakSet(),"
       "broken=false;"
       // An error of its own means the page has broken something the watcher leans on: it
       // says so once ({x: 1}) and its word counts for nothing from then on.
       "function fail(){if(broken)return;broken=true;try{tell({x:1});}catch(y){}}"
       "function safe(f){return function(){"
       "try{return apply(f,this,arguments);}catch(x){fail();}};}";
  s += kFieldLookup;
  s += kTicks;
  // told: id -> the state the native side was last told by a read; a change of that
  // state is posted once, and the id is forgotten until a read notes it again, so a page
  // that changes a field thousands of times a second costs one message per read. The
  // fields found changed in one check go in one message, {f: [ids]}, so that the native
  // side sees requests raised together at once. ticks: id -> {s: the ticks told, e: the
  // table they were read from, d: touched since}, posted with t:1. Ticks change only
  // with an event, a mutation or a setter that the watcher sees, and only one whose node
  // lies inside the table can change them (a table replaced, renamed or removed shows as
  // another element under the id). So a walk of the table waits for such a touch: a job
  // that writes its progress beside a big noted table, many times a keyword, costs no
  // walk, and an idle page costs nothing.
  s += "var token,seq,told=new Map(),ticks=new Map(),due=false;"
       "function hello(){token=Math.random().toString(36).slice(2)+'.'+Date.now().toString(36);"
       "seq=0;told.clear();ticks.clear();tell({i:null});}"
       "function tell(m){seq++;m.d=token;m.s=seq;m.r=document.readyState!=='loading';post(m);}"
       // own(o, p): an accessor p that o itself holds and that is not ours (the page's
       // own setter on a flag field, or on a prototype in place of ours) gets ours
       // around it, which runs it and then looks.
       "function own(o,p){var d=o&&gopd(o,p);"
       "if(!d||!d.set||mine.has(d.set)||!d.configurable)return;"
       "var set=d.set,f=function(v){try{return apply(set,this,[v]);}"
       "finally{try{soon(this);}catch(x){fail();}}};"
       "mine.add(f);defp(o,p,{configurable:true,enumerable:d.enumerable,get:d.get,set:f});}"
       "function protos(){own(window.HTMLInputElement.prototype,'value');"
       "own(window.HTMLTextAreaElement.prototype,'value');"
       "own(window.HTMLSelectElement.prototype,'value');"
       "own(window.HTMLSelectElement.prototype,'selectedIndex');"
       "own(window.HTMLOptionElement.prototype,'selected');"
       "own(window.HTMLInputElement.prototype,'checked');}"
       "function guard(id){var e=F(id);if(e)own(e,'value');}"
       "function fields(){var ch=[];told.forEach(function(st,id){"
       "if(S(id)!==st){told.delete(id);ch.push(id);}else{guard(id);}});"
       "if(ch.length)tell({f:ch});}"
       "function E(i){return document.getElementById(i);}"
       "var check=safe(function(){due=false;fields();ticks.forEach(function(v,id){"
       "if(!v.d&&E(id)===v.e)return;var st=T(id);"
       "if(st!==v.s){ticks.delete(id);tell({i:id,t:1});}else{v.d=false;v.e=E(id);}});});"
       "function touch(n){ticks.forEach(function(v){"
       "if(!v.d&&(!n||!v.e||v.e.contains(n)))v.d=true;});}"
       "function queue(){if(!due&&(told.size||ticks.size)){due=true;later(check);}}"
       "function soon(n){touch(n);queue();}"
       "protos();"
       "new MutationObserver(safe(function(rs){for(var k=0;k<rs.length;k++)touch(rs[k].target);"
       "queue();})).observe(document,{subtree:true,childList:true,"
       "attributes:true,attributeFilter:['id','name','value','checked']});"
       // On the window, capturing: before any listener of the page can stop the event.
       "var ev=safe(function(e){soon(e.target);});"
       "window.addEventListener('input',ev,true);"
       "window.addEventListener('change',ev,true);"
       "window.addEventListener('reset',safe(function(){"
       "setTimeout(safe(function(){soon(null);}),0);}),true);"
       "window.addEventListener('pageshow',safe(function(e){if(e.persisted)hello();}));"
       "document.addEventListener('DOMContentLoaded',safe(function(){tell({i:null});}));"
       // What no setter, event or mutation shows (setRangeText, a native setter taken
       // from another frame) is left to the adapter's recheck: a timer here would wake
       // an idle page for the rare page that writes so.
       "defp(window,K,{value:Object.freeze({note:function(id){"
       "var i=String(id);try{protos();guard(i);}catch(x){fail();}"
       "var st=S(i);try{told.set(i,st);}catch(x){fail();}"
       "return broken?[null,0,st]:[token,seq,st];},"
       "ticks:function(id){"
       "var i=String(id),st=T(i);ticks.set(i,{s:st,e:E(i),d:false});return [token,seq,st];}})});"
       "hello();}catch(x){}})();";
  return s;
}

std::string TakeFlagScript(std::string_view flag, const std::vector<std::string>& params) {
  std::string body = kFieldLookup;
  body += kNote;
  body +=
      // Once the flag is "0" nothing may throw, or the request would be lost: a field
      // that cannot be read reads as absent.
      "var e=F(f),t=false,p=[],P=function(i){try{return S(i);}catch(x){return null;}};"
      "if(e&&e.value==='1'){e.value='0';t=true;for(var k=0;k<ps.length;k++)p.push(P(ps[k]));}"
      "var r=N(f);r.push(t);for(var k=0;k<p.length;k++)r.push(p[k]);return r;";
  return Apply("f,ps", body, "null", JsonQuote(flag) + "," + QuotedArray(params));
}

std::string ReadFieldScript(std::string_view id) {
  std::string body = kFieldLookup;
  body += kNote;
  body += "return N(i);";
  return Apply("i", body, "null", Args(id));
}

std::string RecheckScript(const std::vector<std::string>& ids) {
  std::string body = kFieldLookup;
  body += kNote;
  body +=
      "var r=[null,0];for(var k=0;k<is.length;k++){var n=N(is[k]);r[0]=n[0];r[1]=n[1];"
      "r.push(n[2]);}return r;";
  return Apply("is", body, "null", QuotedArray(ids));
}

std::string MarkEndedScript(std::string_view flag) {
  std::string body = kFieldLookup;
  body += "var e=F(f);if(e&&e.value==='0')e.value='0';";
  return Apply("f", body, "undefined", Args(flag));
}

std::string FindElementScript(std::string_view id) {
  return Apply("i", "return !!document.getElementById(i);", "false", Args(id));
}

std::string ElementHtmlScript(std::string_view id) {
  return Apply("i", "var e=document.getElementById(i);return e?String(e.innerHTML):null;", "null",
               Args(id));
}

std::string TableRowsScript(std::string_view id) {
  return Apply("i",
               "var t=document.getElementById(i),out=[];if(!t)return out;"
               "var rs=t.getElementsByTagName('tr');"
               "for(var r=0;r<rs.length;r++){"
               "var cs=rs[r].getElementsByTagName('td'),"
               "b=cs.length?cs[0].getElementsByTagName('input')[0]:null,"
               "row=b?[true,!!b.checked,String(b.value)]:[false,false,''];"
               "for(var c=0;c<cs.length;c++)row.push(String(cs[c].innerHTML));"
               "out.push(row);}"
               "return out;",
               "null", Args(id));
}

std::string TableTicksScript(std::string_view id) {
  std::string body = kTicks;
  body +=
      "var m=window.__seo5_mailbox;"
      "return m&&typeof m.ticks==='function'?m.ticks(i):[null,0,T(i)];";
  return Apply("i", body, "null", Args(id));
}

std::string SetValueScript(std::string_view id, std::string_view value) {
  return ElementWrite(id, value, "e.value=v;");
}

std::string SetFieldValueScript(std::string_view id, std::string_view value) {
  std::string body = kFieldLookup;
  body += "var e=F(i);if(e)e.value=v;";
  return Apply("i,v", body, "undefined", Args(id, value));
}

std::string SetHtmlScript(std::string_view id, std::string_view html) {
  return ElementWrite(id, html, "e.innerHTML=v;");
}

std::string PrependHtmlScript(std::string_view id, std::string_view html) {
  return ElementWrite(id, html, "e.insertAdjacentHTML('afterbegin',v);");
}

std::string SetStyleScript(std::string_view id, std::string_view property, std::string_view value) {
  return Apply("i,p,v", "var e=document.getElementById(i);if(e)e.style[p]=v;", "undefined",
               JsonQuote(id) + "," + JsonQuote(property) + "," + JsonQuote(value));
}

std::string CallFunctionScript(std::string_view name, const std::vector<std::string>& literals) {
  return Apply("n,a", "var f=window[n];if(typeof f==='function')f.apply(window,a);", "undefined",
               JsonQuote(name) + "," + ArrayLiteral(literals));
}

}  // namespace seo5::gtk
