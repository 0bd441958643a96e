# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: deps build run test package clean tidy

deps:
	@bash scripts/install-deps.sh
	@bash scripts/client-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)

run: build
	@bash scripts/run.sh

test: build
	@bash scripts/test.sh

package: build
	@cmake --build $(BUILD) --target package
	@ls -1 $(BUILD)/package/*.deb

# The .clang-tidy checks on the C++ (slow; not part of `make test`).
tidy: build
	@bash scripts/tidy.sh

clean:
	rm -rf $(BUILD) client/dist

# Benchmarks print their figures and assert nothing.
.PHONY: bench-host bench-server-auth bench-markdown
bench-host: build
	@bash bench/host/run.sh
bench-server-auth: build
	@bash bench/server-auth/run.sh
bench-markdown: build
	@bash bench/markdown/run.sh
.PHONY: bench-gateway
bench-gateway: build
	@bash bench/gateway/run.sh
.PHONY: bench-permissions
bench-permissions: build
	@bash bench/permissions/run.sh
.PHONY: bench-messages
bench-messages: build
	@bash bench/messages/run.sh
.PHONY: bench-cluster
bench-cluster: build
	@bash bench/cluster/run.sh
.PHONY: bench-client-boot
bench-client-boot: build
	@bash bench/client-boot/run.sh
bench-client-timeline: ; @node bench/client-timeline/run.mjs
