/*
 * Assembles the JavaScript injected into the page from templates whose @@NAME@@ markers are
 * replaced by quoted literals. Two scripts work as a pair: the page script checks an address and
 * fires a DOM event on the document, and the channel script hears it and calls the opener object
 * over the web channel. They share the document but no JavaScript objects, so the event name must
 * be the same in both. A separate helper escapes notification text.
 */
#include "page_scripts.h"

#include <nlohmann/json.hpp>

namespace lumenwick {

namespace {

std::string js_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', /*ensure_ascii=*/true);
}

constexpr std::string_view kOpenEvent = "lumenwick-host:open-external";

// Runs in the host's own world: only it sees the web channel, so the page cannot reach
// anything published there but through the one event below.
constexpr std::string_view kChannelHead = R"JS((function () {
  'use strict';
  var queued = [];
  var opener = null;
  var QWebChannel = (function () {
    var module = { exports: {} };
)JS";

// Addresses heard before the channel is up wait in `queued` and are handed over in order once it
// connects. splice(0) empties the queue before the replay, so if the opener object is absent,
// hand() can put them back without looping forever. Connecting is retried every 25 ms and given up
// after 201 failed tries, about five seconds. Event details that are not strings are ignored.
constexpr std::string_view kChannelTail = R"JS(
    return module.exports.QWebChannel || (typeof QWebChannel !== 'undefined' ? QWebChannel : null);
  })();
  function hand(url) {
    if (opener) opener.openExternal(url); else queued.push(url);
  }
  function connect() {
    if (!QWebChannel || typeof qt === 'undefined' || !qt.webChannelTransport) return false;
    new QWebChannel(qt.webChannelTransport, function (channel) {
      opener = channel.objects[@@OPENER_NAME@@] || null;
      var pending = queued.splice(0);
      for (var i = 0; i < pending.length; i++) hand(pending[i]);
    });
    return true;
  }
  if (!connect()) {
    var tries = 0;
    var timer = setInterval(function () {
      if (connect() || ++tries > 200) clearInterval(timer);
    }, 25);
  }
  document.addEventListener(@@OPEN_EVENT@@, function (event) {
    if (typeof event.detail === 'string') hand(event.detail);
  }, true);
})();
)JS";

// The first check makes a second injection harmless: listeners are not doubled and fetch is not
// wrapped twice. dispatchEvent and CustomEvent are saved up front so that later replacements by
// the page do not affect hand(). isExternal accepts the same four prefixes as is_external_address;
// keep the two lists in step. Fetches that are not GET or not own-origin go to the native function
// unchanged. An XHR status of 0 is reported as 200, because Response refuses 0. The click handler
// climbs from the target to the enclosing link and takes over only external ones with target
// "_blank".
constexpr std::string_view kPageScript = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__LUMENWICK_HOST__')) return;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var Custom = CustomEvent;
  function hand(url) {
    dispatch.call(document, new Custom(@@OPEN_EVENT@@, { detail: url }));
  }
  function isExternal(url) {
    return ['http://', 'https://', 'mailto:', 'tel:'].some(function (p) {
      return url.length > p.length && url.slice(0, p.length) === p;
    });
  }
  var host = Object.freeze({
    serviceOrigin: @@SERVICE_ORIGIN@@,
    version: @@VERSION@@,
    platform: @@PLATFORM@@,
    openExternal: function (url) {
      if (typeof url === 'string' && isExternal(url)) hand(url);
    }
  });
  Object.defineProperty(window, '__LUMENWICK_HOST__', {
    value: host, writable: false, configurable: false, enumerable: false
  });
  // The engine's fetch() refuses custom schemes; own-origin GETs go through XHR, which it serves.
  var nativeFetch = window.fetch;
  if (typeof nativeFetch === 'function' && location.protocol === 'lumenwick-app:') {
    var ownUrl = function (input) {
      try {
        var raw = typeof input === 'string' ? input : (input && input.url) || String(input);
        var url = new URL(raw, location.href);
        return url.origin === location.origin ? url.href : null;
      } catch (e) { return null; }
    };
    window.fetch = function (input, init) {
      var url = ownUrl(input);
      var method = String((init && init.method) || (input && typeof input === 'object' && input.method) || 'GET');
      if (!url || method.toUpperCase() !== 'GET') return nativeFetch.apply(this, arguments);
      var signal = (init && init.signal) || (input && typeof input === 'object' && input.signal) || null;
      return new Promise(function (resolve, reject) {
        if (signal && signal.aborted) { reject(new DOMException('The user aborted a request.', 'AbortError')); return; }
        var xhr = new XMLHttpRequest();
        xhr.open('GET', url);
        xhr.responseType = 'arraybuffer';
        xhr.onload = function () {
          var type = xhr.getResponseHeader('Content-Type');
          resolve(new Response(xhr.response, { status: xhr.status || 200, headers: type ? { 'Content-Type': type } : {} }));
        };
        xhr.onerror = function () { reject(new TypeError('Failed to fetch')); };
        xhr.onabort = function () { reject(new DOMException('The user aborted a request.', 'AbortError')); };
        if (signal) signal.addEventListener('abort', function () { xhr.abort(); });
        xhr.send();
      });
    };
  }
  document.addEventListener('click', function (event) {
    var node = event.target;
    while (node && !(node.nodeType === 1 && node.localName === 'a')) node = node.parentNode;
    if (!node) return;
    var url = node.href ? String(node.href) : '';
    if (url && isExternal(url) && node.target === '_blank') {
      event.preventDefault();
      host.openExternal(url);
    }
  }, true);
})();
)JS";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that contains the marker cannot loop
  // forever. `from` must not be empty.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string host_page_script(const BridgeSettings& settings) {
  std::string script(kPageScript);
  replace_all(script, "@@SERVICE_ORIGIN@@", js_string(settings.service_origin));
  replace_all(script, "@@VERSION@@", js_string(settings.version));
  replace_all(script, "@@PLATFORM@@", js_string(settings.platform));
  replace_all(script, "@@OPEN_EVENT@@", js_string(kOpenEvent));
  return script;
}

std::string host_channel_script(std::string_view web_channel_js) {
  // Markers are filled in before the parts are joined, so the library text is never searched or
  // changed.
  std::string tail(kChannelTail);
  replace_all(tail, "@@OPENER_NAME@@", js_string(kOpenerObjectName));
  replace_all(tail, "@@OPEN_EVENT@@", js_string(kOpenEvent));
  std::string script(kChannelHead);
  // The library has to land between head and tail: the head opens a function with a local `module`
  // for it to export into, and the tail returns the QWebChannel found there.
  script += web_channel_js;
  script += tail;
  return script;
}

std::string escape_notification_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the '&' of an entity just written is not escaped again: "a<b"
  // gives "a&lt;b".
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace lumenwick
