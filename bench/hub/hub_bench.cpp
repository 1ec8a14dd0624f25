// Requests per second and median latency of zk_fetch against a local HTTPS server, beside the
// curl command line against the same server in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <glib.h>

#include "app/command_router.h"
#include "app/hub_trusted_roots.h"
#include "test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace nimbra;

struct Figures {
  double requests_per_second;
  double median_ms;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One zk_fetch call through the router, as the script bridge makes it; returns false on failure.
bool zk_fetch_once(const app::HubSettings& settings, const std::string& url) {
  std::promise<bool> answered;
  auto done = answered.get_future();
  framework::Invocation call{"zk_fetch", nlohmann::json{{"url", url}, {"method", "GET"}}, "main",
                             framework::Resolver([&answered](framework::Answer answer) {
                               answered.set_value(std::holds_alternative<framework::Resolved>(answer));
                             })};
  app::route_command(std::move(call), settings, framework::shared_runtime());
  return done.get();
}

// One run of the curl command line; `transfer_ms` gets curl's own time for the transfer,
// without the start of the process.
bool curl_once(const std::string& ca_file, const std::string& url, std::vector<double>& transfer_ms) {
  const char* argv[] = {"curl", "-sS", "-o", "/dev/null", "-w", "%{time_total}", "--cacert", ca_file.c_str(),
                        url.c_str(), nullptr};
  int status = 0;
  char* out = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                &out, nullptr, &status, nullptr);
  const bool ok = ran && g_spawn_check_wait_status(status, nullptr);
  if (ok) transfer_ms.push_back(g_ascii_strtod(out, nullptr) * 1000.0);
  g_free(out);
  return ok;
}

// Runs `requests` sequential requests `runs` times: median rate over the runs, median latency over all.
template <class Request>
Figures measure(int runs, int requests, Request request) {
  std::vector<double> rates;
  std::vector<double> latencies;
  for (int run = 0; run < runs; ++run) {
    const auto run_start = Clock::now();
    for (int i = 0; i < requests; ++i) {
      const auto start = Clock::now();
      if (!request()) {
        std::fprintf(stderr, "a request failed\n");
        std::exit(1);
      }
      latencies.push_back(ms_since(start));
    }
    rates.push_back(requests / (ms_since(run_start) / 1000.0));
  }
  return {median(rates), median(latencies)};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  test::HubServer server;
  const app::HubSettings settings = test::settings_for(server);
  // The program's own root list, with the test CA added so that the local server passes.
  const std::string full_roots = std::string(app::hub_trusted_roots_pem()) + "\n" + test::test_pki().ca_pem;
  app::HubSettings full_settings = settings;
  full_settings.client.trusted_roots = app::TrustedRoots::from_pem(full_roots);
  const std::string ca_file = test::test_pki().dir + "/ca.pem";

  struct Body {
    const char* label;
    std::size_t bytes;
    int requests;
  };
  std::printf("%-16s %-22s %12s %12s\n", "body", "client", "requests/s", "median ms");
  for (const Body body : {Body{"small (1 KiB)", 1024, 100}, Body{"8 MiB", 8u << 20, 20}}) {
    const std::string url = server.url("bytes/" + std::to_string(body.bytes));
    zk_fetch_once(settings, url);  // warm-up: TLS set-up of the process, first pool threads
    const Figures zk = measure(runs, body.requests, [&] { return zk_fetch_once(settings, url); });
    const Figures zk_full = measure(runs, body.requests, [&] { return zk_fetch_once(full_settings, url); });
    std::vector<double> curl_transfer_ms;
    const Figures cli = measure(runs, body.requests, [&] { return curl_once(ca_file, url, curl_transfer_ms); });
    std::printf("%-16s %-22s %12.1f %12.2f\n", body.label, "zk_fetch", zk.requests_per_second, zk.median_ms);
    std::printf("%-16s %-22s %12.1f %12.2f\n", body.label, "zk_fetch, all roots", zk_full.requests_per_second,
                zk_full.median_ms);
    std::printf("%-16s %-22s %12.1f %12.2f\n", body.label, "curl command line", cli.requests_per_second, cli.median_ms);
    std::printf("%-16s %-22s %12s %12.2f\n", body.label, "  curl's own transfer", "", median(curl_transfer_ms));
  }
  std::printf("(median of %d runs of sequential requests; a new connection and TLS handshake for every request;\n"
              " zk_fetch from the router to the answer with the Base64 reply, curl from process start to exit)\n",
              runs);
  return 0;
}
