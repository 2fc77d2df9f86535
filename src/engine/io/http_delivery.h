// What both HTTP backends hand the game from one poll: downloads' began and progress first,
// then the ends, each end at most once and none for a request an earlier callback cancelled.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/io/http.h"

namespace engine::http_detail {

struct Delivery {
  RequestId id = 0;
  bool final = false;
  bool isPost = false;
  Http::ResponseCallback onDone;   // set for a final POST delivery
  Http::DownloadCallback onEvent;  // set for a final download delivery
  HttpResponse response;
  DownloadEvent event;
};

// Queues what the live downloads have newly to say: that they began, how far they are.
template <class Transfer>
void queueProgress(std::map<RequestId, std::unique_ptr<Transfer>>& transfers,
                   std::vector<Delivery>& out) {
  for (auto& [id, t] : transfers) {
    if (t->kind != Transfer::Kind::Download) continue;
    if (t->began && !t->beganReported) {
      t->beganReported = true;
      Delivery d;
      d.id = id;
      d.event = t->event(DownloadPhase::Began);
      out.push_back(std::move(d));
    }
    if (t->beganReported && t->received > t->reported) {
      t->reported = t->received;
      Delivery d;
      d.id = id;
      d.event = t->event(DownloadPhase::Progress);
      out.push_back(std::move(d));
    }
  }
}

// Runs the callbacks in order. `finishing` holds the ids whose end is queued here, so a
// callback cancelling one of them (which then is no longer in `transfers`) silences it.
template <class Transfer>
void deliverAll(std::vector<Delivery>& deliveries,
                const std::map<RequestId, std::unique_ptr<Transfer>>& transfers,
                std::set<RequestId>& finishing) {
  for (const Delivery& d : deliveries) {
    if (d.final) finishing.insert(d.id);
  }
  for (Delivery& d : deliveries) {
    if (d.final) {
      if (finishing.erase(d.id) == 0) continue;  // cancelled by an earlier callback
      if (d.isPost) {
        if (d.onDone) d.onDone(d.response);
      } else if (d.onEvent) {
        d.onEvent(d.event);
      }
      continue;
    }
    // A copy: the callback may cancel its own request and so destroy the stored one.
    Http::DownloadCallback callback;
    if (auto it = transfers.find(d.id); it != transfers.end()) {
      callback = it->second->onEvent;
    } else if (finishing.count(d.id) != 0) {
      for (const Delivery& f : deliveries) {
        if (f.final && f.id == d.id) callback = f.onEvent;
      }
    }
    if (callback) callback(d.event);
  }
  finishing.clear();
}

}  // namespace engine::http_detail
