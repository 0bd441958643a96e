// The standard emoji the picker offers, by category, in display order.

export interface EmojiCategory {
  label: string;
  emojis: readonly string[];
}

const split = (list: string): readonly string[] => list.split(' ');

export const EMOJI_CATEGORIES: readonly EmojiCategory[] = [
  {
    label: '😀 Smileys',
    emojis: split(
      '😀 😃 😄 😁 😆 😅 🤣 😂 🙂 🙃 😉 😊 😇 🥰 😍 🤩 😘 😗 😚 😙 😋 😛 😜 🤪 😝 🤑 🤗 🤭 🤫 🤔 🤐 🤨 😐 😑 😶 😏 😒 🙄 😬 🤥 😌 😔 😪 🤤 😴 😷 🤒 🤕 🤢 🤮 🤧 🥵 🥶 😵 🤯 🤠 🥳 😎 🤓 😕 😟 🙁 ☹️ 😮 😯 😲 😳 🥺 😦 😧 😨 😰 😥 😢 😭 😱 😖 😣 😞 😓 😩 😫 🥱 😤 😡 😠 🤬 😈 👿 💀 ☠️ 💩 🤡 👻 👽 🤖',
    ),
  },
  { label: '👋 Gestes', emojis: split('👋 🤚 ✋ 🖖 👌 🤌 ✌️ 🤞 🤟 🤘 🤙 👈 👉 👆 👇 ☝️ 👍 👎 ✊ 👊 🤛 🤜 👏 🙌 👐 🙏 💪 👀 👂 👃 👅 👄') },
  { label: '❤️ Cœurs', emojis: split('❤️ 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔 ❣️ 💕 💞 💓 💗 💖 💘 💝 💟 🔥 ✨ ⭐ 🌟 💫 🎉 🎊 🎈 🎁 🏆 🥇') },
  {
    label: '🐶 Animaux',
    emojis: split(
      '🐶 🐱 🐭 🐹 🐰 🦊 🐻 🐼 🐨 🐯 🦁 🐮 🐷 🐸 🐵 🐔 🐧 🐦 🐤 🦆 🦅 🦉 🦇 🐺 🐗 🐴 🦄 🐝 🐛 🦋 🐌 🐞 🐜 🦟 🦗 🕷️ 🦂 🐢 🦎 🐍 🐊 🦕 🦖 🐙 🦑 🦐 🦞 🦀 🐡 🐟 🐠 🐬 🐳 🐋 🦈 🐊 🐅 🐆 🦓 🦍 🦧 🦣 🐘 🦛 🦏 🐪 🐫 🦒 🦘 🦬',
    ),
  },
  {
    label: '🍎 Nourriture',
    emojis: split(
      '🍏 🍎 🍊 🍋 🍌 🍉 🍇 🍓 🍈 🍑 🥭 🍍 🥥 🥝 🍅 🍆 🥑 🥦 🥕 🌽 🍄 🧄 🧅 🥔 🍞 🥐 🍕 🍔 🍟 🌭 🍿 🧂 🥚 🍳 🥞 🧇 🥓 🥩 🍗 🍖 🌮 🌯 🍱 🍣 🍜 🍝 🍛 🥗 🍲 🍙 🍚 🍘 🍥 🧁 🍰 🎂 🍭 🍫 🍩 🍪 ☕ 🍵 🧃 🥤 🧋 🍺 🍻 🥂 🍷 🥃 🍹',
    ),
  },
  {
    label: '⚽ Sports',
    emojis: split('⚽ 🏀 🏈 ⚾ 🥎 🎾 🏐 🏉 🎱 🏓 🏸 🥊 🥋 ⛳ 🎣 🤿 🏋️ 🤼 🤸 🏊 🚴 🏆 🥇 🥈 🥉 🏅 🎖️ 🎯 🎳 🎮 🎰 🧩 🎲 ♟️ 🎭 🎨 🎬 🎤 🎧 🎸 🎹 🥁 🎺 🎷 🎻'),
  },
  {
    label: '🌍 Nature',
    emojis: split(
      '🌸 🌺 🌻 🌹 🌷 🌼 🌱 🌿 🍀 🍁 🍂 🍃 🌾 🌲 🌳 🌴 🌵 🎋 🍄 🌊 🌀 🌈 ❄️ ☃️ ⛄ 🌤️ ⛅ ☁️ 🌧️ ⛈️ 🌩️ 🌨️ 💨 💧 💦 ⚡ 🔥 🌙 ⭐ 🌟 ☀️ 🌍 🌎 🌏 🌋 ⛰️ 🏔️ 🏕️ 🏖️ 🏜️ 🏝️ 🌃 🌆 🌇 🌉',
    ),
  },
  {
    label: '🚗 Objets',
    emojis: split(
      '🚗 🚕 🚙 🚌 🚎 🏎️ 🚓 🚑 🚒 ✈️ 🚀 🛸 🚁 🛶 ⛵ 🚢 🛥️ 🚤 🛳️ ⛴️ 🚂 🚃 🚄 🚅 🚆 🚇 🚊 🚉 🛺 🚲 🛴 🛵 🏍️ 💺 ⌚ 📱 💻 🖥️ 🖨️ ⌨️ 🖱️ 📷 📸 📹 🎥 📽️ 📺 📻 🎙️ 📡 🔋 💡 🔦 🕯️ 💰 💳 💎 ⚗️ 🔭 🔬 🧲 🔑 🗝️ 🔒 🔓 🔨 🪓 ⛏️ 🔧 🔩 🪛 🧰 🗡️ ⚔️ 🛡️ 🎁 🎀 🎊 🎉 🎈 🎂 🎗️ 🏮 🧧 ✉️ 📬 📮 📦 📫 📚 📖 📝 ✏️ 🖊️ 🖋️ 📌 📍 📎 🖇️ ✂️',
    ),
  },
];
