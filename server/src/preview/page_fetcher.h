#pragma once
// Fetching a page for its preview. The network side lives with the HTTP layer; the route only
// sees this interface, so tests can run it without the internet.
#include <string>

#include "preview/web_address.h"

namespace lw::preview {

struct FetchOutcome {
  enum class Kind { Page, Refused, Failed };
  Kind kind = Kind::Failed;
  WebAddress address;   // where the page was finally read, after redirects
  std::string body;     // at most the fetcher's byte limit
  std::string charset;  // from the Content-Type, maybe empty
  std::string error;    // French, for the client, when not a page

  static FetchOutcome refused(std::string why) { return {Kind::Refused, {}, {}, {}, std::move(why)}; }
  static FetchOutcome failed(std::string why) { return {Kind::Failed, {}, {}, {}, std::move(why)}; }
};

class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  // Blocks for at most the fetcher's time limit.
  virtual FetchOutcome fetch(const WebAddress& address) = 0;
};

}  // namespace lw::preview
