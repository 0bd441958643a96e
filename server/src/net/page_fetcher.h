#pragma once
// The link-preview fetcher over the network: every hop's host is resolved, its addresses pass
// the guard, and the connection goes to an address that passed (a second lookup could answer
// differently), with TLS checked against the system's authorities.
#include <chrono>
#include <cstddef>
#include <string>

#include "preview/address_guard.h"
#include "preview/page_fetcher.h"

namespace lw::net {

struct PageFetcherOptions {
  preview::AddressGuard guard;
  std::chrono::milliseconds time_limit{5000};  // for the whole fetch, redirects included
  std::size_t max_bytes = 1024 * 1024;
  int max_redirects = 3;
  std::string user_agent = "Lumenwick-LinkPreview/1.0";
};

class NetworkPageFetcher final : public preview::PageFetcher {
 public:
  explicit NetworkPageFetcher(PageFetcherOptions options) : m_options(std::move(options)) {}
  preview::FetchOutcome fetch(const preview::WebAddress& address) override;

 private:
  PageFetcherOptions m_options;
};

}  // namespace lw::net
