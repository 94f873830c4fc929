// BrandingFeed: the agent's branding as the windows show it, published by the login logic
// and observed by the windows, so that the app layer never reaches into a window system.
//
// The login logic publishes when it applies the cached style (title, notice, then the
// icon, then the login picture, each as soon as it is known to be usable). The login
// window (caption, notice, picture), the main window (caption) and the application
// (title of the plain message dialog, the windows' icon) subscribe and follow it.
//
// Threading: UI thread only. Observers run inside Publish and inside Subscribe (once, with
// the current value); they may subscribe or unsubscribe others meanwhile.
// Ownership: a Subscription ends its observer when it is destroyed; keep it as a member
// of what the observer touches.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace seo5 {

struct Branding {
  std::string title;          // GBK; captions and the application title, empty: none set
  std::string notice;         // GBK; the login window's notice
  std::string login_picture;  // a JPEG file's path; empty: the built-in picture
  std::string icon;           // an icon file's path; empty: the program's own icon
  bool operator==(const Branding&) const = default;
};

class BrandingFeed {
 public:
  using Observer = std::function<void(const Branding&)>;

  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }
    void Reset();

   private:
    friend class BrandingFeed;
    Subscription(BrandingFeed* feed, int id) : feed_(feed), id_(id) {}
    BrandingFeed* feed_ = nullptr;
    int id_ = 0;
  };

  // Calls `observer` at once with the current branding, then after every change.
  [[nodiscard]] Subscription Subscribe(Observer observer);
  // Makes `branding` current and tells every observer, in the order they subscribed.
  // An unchanged value tells nobody.
  void Publish(Branding branding);
  const Branding& current() const { return current_; }

 private:
  Branding current_;
  std::map<int, Observer> observers_;
  int last_id_ = 0;
};

// The process's feed. Tests put it back with ResetBrandingForTesting (no subscribers may
// be left then).
BrandingFeed& Brandings();
void ResetBrandingForTesting();

}  // namespace seo5
