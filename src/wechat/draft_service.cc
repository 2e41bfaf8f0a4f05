/*
 * Turns one article into one WeChat draft through a single CreateDraft pass. It settles the title,
 * turns Markdown or ready HTML into a body with its image sources, then plans and checks the
 * article. After that it either reports a dry run, or uploads images and adds or replaces the
 * draft. Both rounds of check findings, before and after upload, become one CheckError through
 * checkFailure. The service holds only the converter and client references given to
 * NewDraftService, so nothing carries over between calls.
 */
#include "wechat/draft_service.h"

#include <utility>

#include "base/utf8.h"
#include "wechat/draft_admin.h"
#include "wechat/draft_verify.h"
#include "wechat/errors.h"
#include "wechat/img_src.h"
#include "wechat/publish_check.h"

namespace quillo::wechat {

// Both title failures of CreateDraft return this value: a blank title with no heading allowed, and
// a heading search that found only white space.
const base::Error ErrTitleRequired = base::newError("title is required");

namespace {

// Copies each problem's field, source and message in order, so CheckError's text names the first
// one and counts the rest.
base::Error checkFailure(const std::vector<PublishProblem>& problems) {
  std::vector<CheckProblem> records;
  for (const PublishProblem& p : problems) records.push_back({p.field, p.source, p.message});
  return base::makeError<CheckError>(std::move(records));
}

class draftService final : public DraftService {
 public:
  draftService(const convert::MarkdownConverter& converter, WeChatClient& client)
      : converter_(converter), client_(client) {}

  std::expected<CreateDraftResult, base::Error> CreateDraft(
      const CreateDraftInput& input) override {
    // A title of only white space counts as missing. It can still come from a heading, but only
    // when TitleFromHeading is set and there is Markdown. Ready HTML without a title fails here,
    // before any conversion.
    const bool needsHeading = base::trimSpace(input.Title).empty();
    if (needsHeading && !(input.TitleFromHeading && !input.Convert.Markdown.empty())) {
      return std::unexpected(ErrTitleRequired);
    }

    PlanInput plan;
    plan.article.Title = input.Title;
    plan.article.Author = input.Author;
    plan.article.Digest = input.Digest;
    plan.article.ContentSourceURL = input.SourceURL;
    plan.article.ShowCoverPic = 0;
    CreateDraftResult result;
    if (!input.Convert.Markdown.empty()) {
      auto converted = converter_.Convert(input.Convert);
      if (!converted) return std::unexpected(converted.error());
      plan.article.Content = std::move(converted->HTML);
      plan.sources = std::move(converted->Images);
      // A caller's digest wins; the converter's digest only fills an empty one.
      if (plan.article.Digest.empty()) plan.article.Digest = converted->Digest;
      if (needsHeading) {
        // The heading is trimmed for this test too, so a blank heading fails like a missing title.
        if (base::trimSpace(converted->Title).empty()) return std::unexpected(ErrTitleRequired);
        plan.article.Title = converted->Title;
        result.TitleFromHeading = true;
      }
    } else {
      // Ready HTML: its images would be dropped by WeChat like any other,
      // so they are found in the markup and handled the same way.
      plan.article.Content = input.HTML;
      for (const ImgSrc& src : findImgSrcs(input.HTML)) plan.sources.push_back(src.value);
    }
    plan.baseDir = input.MarkdownDir;
    plan.coverImage = input.CoverImage;
    plan.coverMediaID = input.CoverMediaID;
    plan.uploadImages = input.UploadImages;
    // Remote images are fetched only on a real run.
    plan.fetchRemote = !input.DryRun;
    // An absent Fetch means default-constructed RemoteFetchOptions.
    plan.fetch = input.Fetch.value_or(RemoteFetchOptions{});

    PublishPlan planned = planArticle(plan);
    // All findings of the plan are returned together, before any upload or request reaches WeChat.
    if (auto problems = checkPlan(planned); !problems.empty()) {
      return std::unexpected(checkFailure(problems));
    }

    result.Title = planned.article.Title;
    result.Digest = planned.article.Digest;
    result.Warnings = planned.warnings;
    if (plan.fetch.allowPrivate) {
      result.Warnings.push_back(
          "remote images may come from loopback and private network addresses (allowed for this "
          "run)");
    }
    // A plain, case-sensitive substring search of the planned body.
    if (planned.article.Content.find("<script") != std::string::npos) {
      result.Warnings.push_back("WeChat removes <script> elements from the body");
    }
    if (planned.coverFromBody) {
      // coverFromBody is an index into planned.images, so the cover's source is read from the plan
      // itself.
      result.CoverSource = planned.images[*planned.coverFromBody].source;
      result.Warnings.push_back("no cover given: the first body image " + result.CoverSource +
                                " is the cover");
    }

    // Returns before the client is touched. ThumbMediaID is only the cover media ID already given,
    // and a planned cover file is appended after the body images in Planned.
    if (input.DryRun) {
      result.DryRun = true;
      result.UploadedImages = plannedReport(planned);
      result.ThumbMediaID = planned.coverMediaID;
      result.ContentBytes = planned.article.Content.size();
      result.ContentChars = contentCharacters(planned.article.Content);
      result.Planned = std::move(planned.images);
      if (planned.coverFile) result.Planned.push_back(std::move(*planned.coverFile));
      return result;
    }

    // The draft to replace is known before anything is uploaded, so that a
    // failing search costs no upload.
    std::string target = input.UpdateMediaID;
    // An explicit UpdateMediaID skips the search. A search without a match leaves target empty, so
    // a new draft is added.
    if (target.empty() && input.UpdateExisting) {
      auto found = findDraftByTitle(client_, planned.article.Title);
      if (!found) return std::unexpected(found.error());
      target = found->value_or("");
    }

    auto uploaded = uploadPlan(client_, planned, input.Progress);
    if (!uploaded) return std::unexpected(uploaded.error());
    result.UploadedImages = std::move(uploaded->report);
    result.ThumbMediaID = uploaded->coverMediaID;

    DraftArticle article = std::move(planned.article);
    article.Content = std::move(uploaded->content);
    article.ThumbMediaID = uploaded->coverMediaID;
    // The new addresses change the body's size: checked again before sending.
    if (auto problems = checkArticle(article); !problems.empty()) {
      return std::unexpected(checkFailure(problems));
    }
    // Only the first article (index 0) of the existing draft is replaced; RawResponse stays empty
    // on this path.
    if (!target.empty()) {
      auto updated = updateDraft(client_, target, 0, article);
      if (!updated) return std::unexpected(updated.error());
      result.MediaID = std::move(target);
      result.Updated = true;
    } else {
      AddDraftResult added = client_.AddDraft({article});
      // A failed AddDraft may still carry WeChat's raw answer, but only the error is returned
      // here.
      if (!added.mediaId) return std::unexpected(added.mediaId.error());
      result.MediaID = std::move(*added.mediaId);
      result.RawResponse = added.raw.value_or("");
    }
    // Runs after the draft exists, so anything it finds only adds warnings and never fails the
    // call.
    if (input.Verify) verify(article, result);
    return result;
  }

 private:
  // The draft exists whatever the reading says: a failed read is a warning
  // like any difference found.
  void verify(const DraftArticle& sent, CreateDraftResult& result) {
    auto stored = getDraft(client_, result.MediaID);
    if (!stored) {
      result.Warnings.push_back("the draft could not be read back to check what WeChat stored: " +
                                stored.error().text());
      return;
    }
    // A read that succeeds with no article is a warning too, and Verified stays false.
    if (stored->empty()) {
      result.Warnings.push_back("the draft read back holds no article");
      return;
    }
    // Only the first stored article is compared, matching the single article sent.
    for (std::string& w : compareStoredArticle(sent, stored->front())) {
      result.Warnings.push_back(std::move(w));
    }
    // Set even when differences were found; those are in Warnings.
    result.Verified = true;
  }

  // Not owned: NewDraftService's caller keeps both alive for the service's lifetime.
  const convert::MarkdownConverter& converter_;
  WeChatClient& client_;
};

}  // namespace

std::unique_ptr<DraftService> NewDraftService(const convert::MarkdownConverter& converter,
                                              WeChatClient& client) {
  return std::make_unique<draftService>(converter, client);
}

}  // namespace quillo::wechat
