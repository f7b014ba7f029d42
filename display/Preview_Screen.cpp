/*
 * Forwards the public interface to a Preview_Core, which holds the state and does the work, so
 * that users of the screen need not see the core's definition. Both constructors get their core
 * from the same factory and differ only in whether a drawing surface is supplied. The 8-bit and
 * 16-bit loaders end in the same core call, which goes by the bit_depth argument.
 */
#include "display/Preview_Screen.h"

#include "display/Preview_Core.h"

namespace Orvix {

Preview_Screen::Preview_Screen(Preview_Screen_Params params)
    : core_(Preview_Core::create(std::move(params), nullptr)) {}

Preview_Screen::Preview_Screen(Preview_Screen_Params params,
                               std::unique_ptr<Render_Backend> backend)
    : core_(Preview_Core::create(std::move(params), std::move(backend))) {}

// The core is shared, so dropping this pointer alone need not destroy it; the explicit call shuts
// it down even if someone else still holds a reference.
Preview_Screen::~Preview_Screen() { core_->shut_down(); }

void Preview_Screen::load_frame8(const void* frame, int channels, int bit_depth, int range_max,
                                 int range_min) {
  core_->load_frame(frame, channels, bit_depth, range_max, range_min);
}

void Preview_Screen::load_frame16(const void* frame, int channels, int bit_depth, int range_max,
                                  int range_min) {
  core_->load_frame(frame, channels, bit_depth, range_max, range_min);
}

void Preview_Screen::show_message(const std::string& text, int kind, int duration) {
  core_->show_message(text, kind, duration);
}

void Preview_Screen::clear_frame_message() { core_->clear_frame_message(); }
void Preview_Screen::request_colour_mode_change() { core_->request_colour_mode_change(); }
void Preview_Screen::start() { core_->start(); }
void Preview_Screen::stop() { core_->stop(); }
void Preview_Screen::reinitialise(unsigned width, unsigned height) {
  core_->reinitialise(width, height);
}
void Preview_Screen::free_display_memory() { core_->free_display_memory(); }
void Preview_Screen::allocate_display_memory(unsigned width, unsigned height, int bit_depth,
                                             int channels) {
  core_->allocate_display_memory(width, height, bit_depth, channels);
}

}  // namespace Orvix
