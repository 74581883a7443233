// A module for the editor road's own tests: one gain class whose editor is the
// editor kit around a content that paints one colour and turns a horizontal
// left drag into edits of Gain.
#include <memory>

#include "korvan/bridge/startup.h"
#include "korvan/pkg/framework/param/param.h"
#include "korvan/pkg/framework/plugin/plugin.h"
#include "korvan/pkg/plugin/registry.h"
#include "korvan/pkg/ui/editorkit/kit.h"

namespace korvan::bridge::testeditor {

namespace fw = korvan::framework::plugin;
namespace param = korvan::framework::param;
namespace process = korvan::framework::process;
namespace kit = korvan::ui::editorkit;
namespace native = korvan::ui::native;

constexpr uint32_t kGain = 1;

class dragContent final : public kit::Content, public kit::Attacher {
 public:
  bool Event(kit::Kit& k, const native::Event& e) override {
    switch (e.Kind) {
      case native::EventPointerDown:
        if (e.Button != native::ButtonLeft) return false;
        // A true answer from Begin counts as a refusal: the press stays unhandled and the pointer
        // is not captured. Capture therefore happens only for a drag that has begun, and the
        // pointer-up branch gives it back.
        if (drag_.Begin(kGain, e.X, e.Y)) return false;
        k.Capture();
        return true;
      case native::EventPointerMove:
        if (!drag_.Active()) return false;
        // The value comes from where the pointer is, not from how far it has moved: X = 50 in a
        // content 200 wide sets a quarter of the range.
        drag_.Set(e.X / LogicalSize().Width);
        return true;
      case native::EventPointerUp:
        if (!drag_.Active()) return false;
        drag_.End();
        k.ReleaseCapture();
        return true;
      default:
        return false;
    }
  }
  fw::EditorSize LogicalSize() override { return {200, 100}; }
  void Paint(kit::Frame& f) override { f.RGBA->Fill(20, 40, 60, 255); }
  void Attached(kit::Kit& k) override {
    // The drag needs the kit's parameters before the first press can begin an edit. Track is given
    // the address of a member, so Detached has to untrack the same address before this content
    // goes away.
    drag_.Params = k.Parameters();
    k.Track(&drag_);
  }
  void Detached(kit::Kit& k) override { k.Untrack(&drag_); }

 private:
  kit::ParamDrag drag_;
};

class editorGain final : public fw::BaseProcessor, public fw::EditorProvider {
 public:
  editorGain() {
    gain_ = param::New(kGain, "Gain").Build();
    // The list gets a bare pointer while gain_ keeps ownership, so the parameter must not be
    // replaced during the processor's life.
    params_.Add({gain_.get()});
  }
  void ProcessAudio(process::Context&) override {}
  std::unique_ptr<fw::EditorView> CreateEditor(fw::EditorContext ctx) override {
    kit::Options o;
    o.Title = "Korvan Editor Test";
    o.Scalable = true;
    // Each editor gets a content of its own, so two open editors do not share one drag state.
    return kit::New(std::move(ctx), std::make_shared<dragContent>(), std::move(o));
  }

 private:
  std::unique_ptr<param::Parameter> gain_;
};

class editorPlugin final : public fw::Plugin {
 public:
  std::unique_ptr<fw::Processor> CreateProcessor() override { return std::make_unique<editorGain>(); }
  fw::Info GetInfo() override { return {"com.korvan.test.editor", "Korvan Editor Test", "1.0.0", "Korvan", "Fx"}; }
};

base::Error registerClasses() {
  plugin::SetFactoryInfo({"Korvan Test", "", ""});
  return plugin::RegisterClasses({std::make_shared<editorPlugin>()});
}

}  // namespace korvan::bridge::testeditor

namespace korvan::bridge {

StartupSteps ModuleStartupSteps() { return {.registerProduct = &testeditor::registerClasses}; }

}  // namespace korvan::bridge
