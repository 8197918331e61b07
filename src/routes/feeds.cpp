/*
 * Registers the operator's three feed routes, each running the admin gate first, then its own
 * request check and logic. Listing and setting an address use free functions, while fetching needs
 * the scheduler and so goes through a lambda.
 */
#include "routes/feeds.hpp"

#include <utility>

#include "check/feeds.hpp"
#include "message/feeds.hpp"
#include "middleware/permission.hpp"
#include "server/feeds.hpp"
#include "utils/context.hpp"

namespace routes {

void FeedRoutes(web::RouterGroup& rg, feeds::Scheduler& fetcher) {
  rg.POST("feeds/", {middleware::AdminGate(),
                     utils::EasyHandler<message::AdminFeedsReq>(check::AdminFeedsCheck, server::AdminFeedsLogic)});
  rg.POST("feeds/address/",
          {middleware::AdminGate(), utils::EasyHandler<message::AdminFeedAddressReq>(check::AdminFeedAddressCheck,
                                                                                     server::AdminFeedAddressLogic)});
  // The scheduler is held by reference and must outlive the route. The cast is right only while
  // the handler below is made for AdminFeedFetchReq.
  utils::LogicFunc fetchNow = [&fetcher](web::Context&, message::BaseReqInter& req) {
    return server::AdminFeedFetchLogic(fetcher, static_cast<message::AdminFeedFetchReq&>(req).ID);
  };
  rg.POST("feeds/fetch/", {middleware::AdminGate(), utils::EasyHandler<message::AdminFeedFetchReq>(
                                                        check::AdminFeedFetchCheck, std::move(fetchNow))});
}

}  // namespace routes
