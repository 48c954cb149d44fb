/** The Nexus Mods site and the game's built-in domain there. */
export const NEXUS_SITE = 'https://www.nexusmods.com';
export const NEXUS_GAME_DOMAIN = 'ashenlattice';
