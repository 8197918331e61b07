#pragma once

#include <curl/curl.h>

namespace outbound {

// One transfer as the multi worker carries it: the job makes its easy
// handle, and reports its own end through whatever completion it holds.
class EasyJob {
 public:
  virtual ~EasyJob() = default;

  // The configured handle, made on the worker thread; null when it cannot be
  // made, in which case the job has already reported why.
  virtual CURL* Begin() = 0;
  // Called on the stop before the handle is taken out of curl: a job whose
  // protocol says goodbye on its connection (SMTP's QUIT) ends the
  // connection here, so that taking it out waits for nobody.
  virtual void CutConnection() {}
  // curl is done with the handle (or could not take it).
  virtual void Finish(CURLcode code) = 0;
  // Ended by the worker's stop, begun or not.
  virtual void Stop() = 0;
};

}  // namespace outbound
