#include "server/friendship.hpp"

#include "consts/resp_header.hpp"
#include "dao/errors_message.hpp"
#include "dao/friendship.hpp"
#include "logging/logging.hpp"
#include "message/friendship.hpp"

namespace server {

boost::asio::awaitable<utils::RespValue> FriendShipListLogic(web::Context&, message::BaseReqInter&) {
  message::FriendShipListResp resp{consts::SuccessRespHeader, 0, {}};
  if (core::Error err = dao::QueryAllFriendLinkByStatus(message::FriendStatusShown, resp.FriendShipList)) {
    logging::Printf("FriendShipListLogic dao.DB.Find ERROR [{}]\n", err.Message());
    co_return consts::SystemErrorRespHeader;
  }
  resp.Total = static_cast<std::int64_t>(resp.FriendShipList.size());
  co_return resp;
}

boost::asio::awaitable<utils::RespValue> FriendApplicationLogic(web::Context&, message::BaseReqInter& req) {
  const auto& application = static_cast<message::FriendApplicationReq&>(req);
  dao::FriendShipLink link{0,
                           application.SiteName,
                           application.SiteLink,
                           application.ImgLink,
                           application.Intro,
                           message::FriendStatusApplied};
  if (dao::AddFriendship(link)) {
    logging::Print("FriendApplicationLogic CALL AddFriendship Error !!!");
    co_return consts::SystemErrorRespHeader;
  }
  co_return message::FriendApplicationResp{consts::SuccessRespHeader};
}

boost::asio::awaitable<utils::RespValue> FriendDeleteLogic(web::Context&, message::BaseReqInter& req) {
  const auto& deletion = static_cast<message::FriendDeleteReq&>(req);
  const core::Error err = dao::DeleteFriendshipByID(deletion.ID);
  if (err.Is(dao::NoRecordError)) co_return consts::ParamErrorRespHeader;
  if (err) {
    logging::Printf("DELETE Friendship ERROR ! id = [{}]", deletion.ID);
    co_return consts::SystemErrorRespHeader;
  }
  co_return message::FriendApplicationResp{consts::SuccessRespHeader};
}

boost::asio::awaitable<utils::RespValue> FriendApprovalLogic(web::Context&, message::BaseReqInter& req) {
  const auto& approval = static_cast<message::FriendApprovalReq&>(req);
  if (dao::UpdateFriendStatusByID(approval.FriendshipID, approval.Result)) {
    logging::Printf("update friendship statue error! fid = [{}]", approval.FriendshipID);
    co_return consts::SystemErrorRespHeader;
  }
  co_return message::FriendApprovalResp{consts::SuccessRespHeader};
}

}  // namespace server
