#include "app/app.h"

#include "app/app_impl.h"

namespace pagiro {
namespace {

RequestPolicy requestPolicyFor(const AppSettings& settings) {
    RequestPolicy policy = settings.requests;
    policy.origin = settings.site;
    return policy;
}

}  // namespace

App::Impl::Impl(Ui& view, AppSettings appSettings)
    : ui(view),
      settings(std::move(appSettings)),
      self(std::make_shared<Impl*>(this)),
      alive(self),
      folders(settings.outputFolder),
      fetcher(requestPolicyFor(settings)),
      engine(*this, requestPolicyFor(settings), settings.engine) {
    setProgressTimer(true, false);
}

App::Impl::~Impl() {
    // Work already handed to the view does nothing from now on; the members
    // below stop the fetch, the stitching and every transfer (".tmp" files
    // stay for the next run to fill in).
    self.reset();
    blinkTimer.reset();
    batchTimer.reset();
    progressTimer.reset();
    completionTimer.reset();
}

void App::Impl::post(std::function<void()> work) {
    ui.post([alive = alive, work = std::move(work)] {
        if (alive.lock()) work();
    });
}

void App::Impl::fetchForView(std::string url, std::function<void(FetchResult)> handle) {
    fetcher.fetch(std::move(url), [this, handle = std::move(handle)](FetchResult result) {
        post([handle, result = std::move(result)]() mutable { handle(std::move(result)); });
    });
}

bool App::Impl::anyUnsettled() const {
    return tasks.count(TaskState::waiting) + tasks.count(TaskState::running) + tasks.count(TaskState::paused) > 0;
}

App::App(Ui& ui, AppSettings settings) : impl_(std::make_unique<Impl>(ui, std::move(settings))) {}
App::~App() = default;

const AppSettings& App::settings() const { return impl_->settings; }
void App::fetchList(const std::string& viewerAddress) { impl_->fetchList(viewerAddress); }
bool App::listing() const { return impl_->listing; }
const std::vector<Section>& App::sections() const { return impl_->sections; }

void App::downloadSection(std::size_t index) {
    if (index >= impl_->sections.size() || !impl_->edition) return;
    impl_->enqueueBatch(Batch{*impl_->edition, impl_->sections[index]});
}

void App::downloadAllSections() {
    if (!impl_->edition) return;
    for (const Section& section : impl_->sections) impl_->enqueueBatch(Batch{*impl_->edition, section});
}

bool App::queuing() const { return impl_->batch.has_value() || !impl_->waitingBatches.empty(); }
TaskList& App::tasks() { return impl_->tasks; }
const TaskList& App::tasks() const { return impl_->tasks; }

bool App::idle() const {
    return !queuing() && !impl_->listing && impl_->assemblyJobs == 0 && !impl_->anyUnsettled();
}

}  // namespace pagiro
