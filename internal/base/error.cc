/*
 * Builds errors as immutable shared nodes, each a text and its causes, where the node's address is
 * the error's identity. New and Wrap create nodes, Join combines several errors through Wrap, and
 * Is searches the causes by pointer.
 */
#include "internal/base/error.h"

namespace base {

Error Error::New(std::string text) {
  Error e;
  e.node_ = std::make_shared<const Node>(Node{std::move(text), {}});
  return e;
}

Error Error::Wrap(std::string text, std::vector<Error> causes) {
  Node node{std::move(text), {}};
  for (auto& cause : causes) {
    // Skipping empty causes keeps null pointers out of the node, which Contains relies on when it
    // follows each cause.
    if (cause) node.causes.push_back(std::move(cause.node_));
  }
  Error e;
  e.node_ = std::make_shared<const Node>(std::move(node));
  return e;
}

Error Error::Join(std::vector<Error> errs) {
  std::vector<Error> set;
  for (auto& e : errs) {
    if (e) set.push_back(std::move(e));
  }
  if (set.empty()) return Error();
  // Returned unwrapped, so it keeps its identity.
  if (set.size() == 1) return set.front();
  std::string text;
  for (size_t i = 0; i < set.size(); ++i) {
    if (i) text += '\n';
    text += set[i].Text();
  }
  return Wrap(std::move(text), std::move(set));
}

const std::string& Error::Text() const noexcept {
  // Text returns a reference, so the empty string has to outlive the call.
  static const std::string empty;
  return node_ ? node_->text : empty;
}

bool Error::Contains(const Node* node, const Node* target) noexcept {
  if (node == target) return true;
  for (const auto& cause : node->causes) {
    if (Contains(cause.get(), target)) return true;
  }
  return false;
}

bool Error::Is(const Error& target) const noexcept {
  if (!node_ || !target.node_) return node_ == target.node_;
  return Contains(node_.get(), target.node_.get());
}

void Panic(std::string message) { throw Fault(std::move(message)); }

}  // namespace base
