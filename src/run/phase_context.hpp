// What the lesson phase and the SRT phase work with; the run makes it once and lends it to both.
#pragma once
#include <filesystem>
#include <functional>

#include "http/http_session.hpp"
#include "platform/endpoints.hpp"
#include "run/output_names.hpp"
#include "run/progress.hpp"

struct PhaseContext {
  HttpSession& session;  // the platform session, for the whole run
  const Endpoints& endpoints;
  std::filesystem::path folder;  // the course folder; "subtitles" and "srt" are made in it
  OutputNames& names;
  std::function<void()> pause_after_save;  // paces the platform after each saved track list
  Progress* progress = nullptr;            // counts and shows the run; none: nothing counted
  bool skip_existing = false;              // keep what an earlier run saved
};
